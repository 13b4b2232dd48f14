/*
 * Builds the four kinds of message and converts them to and from their JSON form. The factories
 * fill just the fields their kind uses, and toJSON() writes those same fields beside a version and
 * a kind name. decodeMessage() goes the other way and checks presence and type of what it reads
 * before a message is returned. A new kind or field has to be added to kindName(), toJSON() and
 * decodeMessage() together, or the two ends stop understanding each other.
 */
#include "platform/xpc/XPCMessage.h"

#include <utility>

namespace platform {

namespace {

// Code 1 marks a frame whose JSON is not a valid message; the framing code uses 2 in the same
// domain for length and end-of-stream errors.
Error messageError(std::string description) {
    return Error("platform.xpc.frame", 1, "Bad message: " + std::move(description));
}

std::string_view kindName(XPCMessage::Kind kind) {
    switch (kind) {
        case XPCMessage::Kind::call:
            return "call";
        case XPCMessage::Kind::reply:
            return "reply";
        case XPCMessage::Kind::error:
            return "error";
        case XPCMessage::Kind::callback:
            return "callback";
    }
    // Reached only by a value outside the enum; the switch covers each named kind.
    return "call";
}

}  // namespace

XPCMessage XPCMessage::call(std::uint64_t id, std::string selector, nlohmann::ordered_json arguments) {
    XPCMessage message;
    message.kind = Kind::call;
    message.id = id;
    message.selector = std::move(selector);
    message.arguments = std::move(arguments);
    return message;
}

XPCMessage XPCMessage::reply(std::uint64_t id, nlohmann::ordered_json value) {
    XPCMessage message;
    message.kind = Kind::reply;
    message.id = id;
    message.value = std::move(value);
    return message;
}

XPCMessage XPCMessage::error(std::uint64_t id, std::string text) {
    XPCMessage message;
    message.kind = Kind::error;
    message.id = id;
    message.message = std::move(text);
    return message;
}

// Takes no id: a callback answers no call, and toJSON() leaves the id out for this kind.
XPCMessage XPCMessage::callback(std::string selector, nlohmann::ordered_json arguments) {
    XPCMessage message;
    message.kind = Kind::callback;
    message.selector = std::move(selector);
    message.arguments = std::move(arguments);
    return message;
}

nlohmann::ordered_json toJSON(const XPCMessage& message) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["v"] = kXPCProtocolVersion;
    object["kind"] = kindName(message.kind);
    switch (message.kind) {
        case XPCMessage::Kind::call:
            object["id"] = message.id;
            object["sel"] = message.selector;
            object["args"] = message.arguments;
            break;
        case XPCMessage::Kind::reply:
            object["id"] = message.id;
            object["value"] = message.value;
            break;
        case XPCMessage::Kind::error:
            object["id"] = message.id;
            object["message"] = message.message;
            break;
        case XPCMessage::Kind::callback:
            object["sel"] = message.selector;
            object["args"] = message.arguments;
            break;
    }
    return object;
}

// Checks the version first, then the kind, then that kind's fields. Keys it doesn't know are
// ignored, so a peer may send extra ones without being refused.
std::expected<XPCMessage, Error> decodeMessage(const nlohmann::json& object) {
    if (!object.is_object()) return std::unexpected(messageError("not an object"));
    const auto version = object.find("v");
    // The type is tested before get(), which would otherwise throw on a string or convert a
    // fraction: "1" and 1.0 are both refused, whatever the version.
    if (version == object.end() || !version->is_number_integer() || version->get<std::int64_t>() != kXPCProtocolVersion) {
        return std::unexpected(messageError("unsupported version"));
    }
    const auto kind = object.find("kind");
    if (kind == object.end() || !kind->is_string()) return std::unexpected(messageError("no kind"));
    const auto& kindText = kind->get_ref<const std::string&>();

    XPCMessage message;
    const auto readId = [&]() -> bool {
        const auto id = object.find("id");
        // An id of 7 passes, while -1 and 7.0 are not stored as unsigned integers and are refused.
        if (id == object.end() || !id->is_number_unsigned()) return false;
        message.id = id->get<std::uint64_t>();
        return true;
    };
    // Shared by calls and callbacks. An empty selector is refused, but an empty argument array is
    // fine.
    const auto readSelectorAndArguments = [&]() -> bool {
        const auto selector = object.find("sel");
        const auto arguments = object.find("args");
        if (selector == object.end() || !selector->is_string() || selector->get_ref<const std::string&>().empty()) {
            return false;
        }
        if (arguments == object.end() || !arguments->is_array()) return false;
        message.selector = selector->get<std::string>();
        // The input type keeps object keys sorted, so the ordered copy holds them in sorted order,
        // not in the order the peer wrote them.
        message.arguments = nlohmann::ordered_json(*arguments);
        return true;
    };

    if (kindText == "call") {
        message.kind = XPCMessage::Kind::call;
        if (!readId() || !readSelectorAndArguments()) return std::unexpected(messageError("malformed call"));
    } else if (kindText == "reply") {
        message.kind = XPCMessage::Kind::reply;
        const auto value = object.find("value");
        // Only a missing value is malformed; an explicit null is a valid reply.
        if (!readId() || value == object.end()) return std::unexpected(messageError("malformed reply"));
        message.value = nlohmann::ordered_json(*value);
    } else if (kindText == "error") {
        message.kind = XPCMessage::Kind::error;
        const auto text = object.find("message");
        if (!readId() || text == object.end() || !text->is_string()) {
            return std::unexpected(messageError("malformed error"));
        }
        message.message = text->get<std::string>();
    } else if (kindText == "callback") {
        message.kind = XPCMessage::Kind::callback;
        if (!readSelectorAndArguments()) return std::unexpected(messageError("malformed callback"));
    } else {
        return std::unexpected(messageError("unknown kind"));
    }
    return message;
}

}  // namespace platform
