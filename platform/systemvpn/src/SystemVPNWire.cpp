/*
 * Converts the stored VPN configuration, the tunnel credentials and the service's replies to and
 * from JSON. The decode and encode functions are pairs and must agree on field names and on how a
 * value is written. A reply is an object with either a "value" or an "error" member: successReply
 * and errorReply build it, and replyValue turns it back into a value or an Error. Nothing here
 * keeps state.
 */
#include "platform/systemvpn/SystemVPNWire.h"

#include "platform/base/Base64.h"
#include "platform/json/ObjectEncoder.h"
#include "platform/systemvpn/SystemVPNError.h"

namespace platform {

// Puts the code under the system VPN domain, which errorReply later compares to decide whether a
// code may go out as it is.
Error systemVPNError(SystemVPNErrorCode code, std::string description) {
    return Error(std::string(kSystemVPNErrorDomain), static_cast<std::int64_t>(code), std::move(description));
}

}  // namespace platform

namespace platform::systemvpn {

namespace {

IKEv2Protocol decodeProtocol(const json::DecodingContext& context) {
    IKEv2Protocol protocol;
    protocol.serverAddress = context.optional<std::string>("serverAddress");
    protocol.remoteIdentifier = context.optional<std::string>("remoteIdentifier");
    protocol.localIdentifier = context.optional<std::string>("localIdentifier");
    protocol.username = context.optional<std::string>("username");
    // An absent reference leaves the field empty, while one that is present but does not decode is
    // reported as corrupted data and not taken for absent.
    if (const auto reference = context.optional<std::string>("passwordReference")) {
        protocol.passwordReference = base64Decode(*reference);
        if (!protocol.passwordReference) {
            context.fail(json::DecodingErrorKind::dataCorrupted, "passwordReference is not Base64");
        }
    }
    protocol.authenticationMethod = context.required<std::int64_t>("authenticationMethod");
    protocol.useExtendedAuthentication = context.required<bool>("useExtendedAuthentication");
    return protocol;
}

nlohmann::ordered_json encodeProtocol(const IKEv2Protocol& protocol) {
    json::ObjectEncoder encoder;
    encoder.field("serverAddress", protocol.serverAddress)
        .field("remoteIdentifier", protocol.remoteIdentifier)
        .field("localIdentifier", protocol.localIdentifier)
        .field("username", protocol.username);
    // The reference is raw bytes, which a JSON string cannot hold as such, so it goes out as
    // Base64: bytes 1, 2, 3 become "AQID". With no reference the key is left out, which
    // decodeProtocol reads as none.
    if (protocol.passwordReference) encoder.field("passwordReference", base64Encode(*protocol.passwordReference));
    encoder.field("authenticationMethod", protocol.authenticationMethod)
        .field("useExtendedAuthentication", protocol.useExtendedAuthentication);
    return std::move(encoder).take();
}

OnDemandRule decodeRule(const json::DecodingContext& context) {
    OnDemandRule rule;
    const auto action = context.required<std::string>("action");
    if (action == "connect") {
        rule.action = OnDemandRule::Action::connect;
    } else if (action == "disconnect") {
        rule.action = OnDemandRule::Action::disconnect;
    } else {
        // An action is matched by its exact text, so a new one has to be added both here and in
        // StoredConfiguration::encode.
        context.fail(json::DecodingErrorKind::dataCorrupted, "unknown action " + action);
    }
    rule.interfaceTypeMatch = static_cast<OnDemandRule::InterfaceType>(context.required<std::int64_t>("interfaceType"));
    return rule;
}

}  // namespace

// The description and the protocol may be absent; the two flags and the rule list must be present,
// even when the list is empty.
StoredConfiguration StoredConfiguration::decode(const json::DecodingContext& context) {
    StoredConfiguration configuration;
    configuration.localizedDescription = context.optional<std::string>("localizedDescription");
    configuration.protocol = context.optional("protocol", decodeProtocol);
    configuration.isEnabled = context.required<bool>("enabled");
    configuration.isOnDemandEnabled = context.required<bool>("onDemandEnabled");
    configuration.onDemandRules = context.requiredArray("onDemandRules", decodeRule);
    return configuration;
}

void StoredConfiguration::encode(json::ObjectEncoder& encoder) const {
    auto rules = nlohmann::ordered_json::array();
    for (const auto& rule : onDemandRules) {
        // Two actions exist on the wire, so whatever is not connect is written as "disconnect".
        // The interface type goes out as its number, the mirror of the cast in decodeRule.
        rules.push_back({{"action", rule.action == OnDemandRule::Action::connect ? "connect" : "disconnect"},
                         {"interfaceType", static_cast<std::int64_t>(rule.interfaceTypeMatch)}});
    }
    // Without a protocol the encoder is handed a null JSON value, since both branches of the
    // conditional must give the same type.
    encoder.field("localizedDescription", localizedDescription)
        .field("protocol", protocol ? encodeProtocol(*protocol) : nlohmann::ordered_json())
        .field("enabled", isEnabled)
        .field("onDemandEnabled", isOnDemandEnabled)
        .field("onDemandRules", rules);
}

TunnelCredentials TunnelCredentials::decode(const json::DecodingContext& context) {
    TunnelCredentials credentials;
    credentials.username = context.required<std::string>("username");
    credentials.password = context.required<std::string>("password");
    return credentials;
}

void TunnelCredentials::encode(json::ObjectEncoder& encoder) const {
    encoder.field("username", username).field("password", password);
}

// The "value" key is set even when the value is null, giving {"value":null}, because replyValue
// recognises success by that key.
nlohmann::ordered_json successReply(nlohmann::ordered_json value) {
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["value"] = std::move(value);
    return reply;
}

nlohmann::ordered_json errorReply(const Error& error) {
    // A code has meaning only within its domain. An error from another domain therefore goes out
    // as startFailed, with its own description kept so that the cause stays readable.
    const bool ours = error.domain() == kSystemVPNErrorDomain;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["code"] = ours ? error.code() : static_cast<std::int64_t>(SystemVPNErrorCode::startFailed);
    body["description"] = error.description();
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["error"] = std::move(body);
    return reply;
}

std::expected<nlohmann::json, Error> replyValue(const nlohmann::json& reply) {
    if (reply.is_object()) {
        // Success needs "value" to be the sole member. An object with both "value" and "error"
        // falls through to the error check below, and a null value still counts as success.
        if (const auto value = reply.find("value"); value != reply.end() && reply.size() == 1) return *value;
        if (const auto error = reply.find("error"); error != reply.end() && error->is_object()) {
            const auto code = error->find("code");
            const auto description = error->find("description");
            if (code != error->end() && code->is_number_integer() && description != error->end() &&
                description->is_string()) {
                // The reply carries no domain, so the error is rebuilt in the system VPN domain,
                // which matches what errorReply put in. The number is cast without a lookup, so a
                // code unknown to this side keeps its number.
                return std::unexpected(systemVPNError(static_cast<SystemVPNErrorCode>(code->get<std::int64_t>()),
                                                      description->get<std::string>()));
            }
        }
    }
    // Reached for a reply that is no object, has neither member, or has an error whose code or
    // description is missing or of the wrong type.
    return std::unexpected(systemVPNError(SystemVPNErrorCode::readWriteFailed, "the service sent a reply of another form"));
}

}  // namespace platform::systemvpn
