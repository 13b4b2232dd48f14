/*
 * Holds the tables of messages that cross the helper connection, one for commands and one for
 * callbacks, and checks JSON values against their rows. A caller looks a name up with findCommand
 * or findCallback, passes the row to checkArguments, and reads the arguments with typed getters
 * only after that check. Replies go the same way through replyMatches, using the reply type from
 * the row. Each table is built on first use and not changed afterwards, so a pointer to a row
 * stays good for as long as the program runs.
 */
#include "helper/protocol/Selectors.h"

#include <algorithm>

#include "platform/base/Base64.h"

namespace helper::protocol {

namespace {

using enum ArgumentType;

// Compares whole names in table order and gives null for an unknown one. The pointer refers into
// `table`, so the table must outlive it.
const Selector* findIn(const std::vector<Selector>& table, std::string_view name) {
    const auto found = std::ranges::find(table, name, &Selector::name);
    return found == table.end() ? nullptr : &*found;
}

// Looks at the outer JSON kind only where a payload has its own decoder: an empty object passes as
// wireguardConfiguration, and its fields are left to decodeConfiguration.
bool argumentMatches(ArgumentType type, const nlohmann::ordered_json& value) {
    switch (type) {
        case string:
            return value.is_string();
        case optionalString:
            return value.is_null() || value.is_string();
        case boolean:
            return value.is_boolean();
        case int64:
            return value.is_number_integer();
        case port:
            // The kind is tested first because `get` throws on a non-number. 0 and 65535 pass, -1
            // and 65536 do not.
            return value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 65535;
        case data:
            // Binary data travels as base64 text; `get_ref` throws on anything but a string, so
            // the order of the two tests matters.
            return value.is_string() && platform::base64DecodedLength(value.get_ref<const std::string&>()).has_value();
        case stringList:
            // An empty array passes, since `all_of` holds for no entries.
            return value.is_array() && std::ranges::all_of(value, [](const auto& entry) { return entry.is_string(); });
        case wireguardConfiguration:
            return value.is_object();
    }
    // Reached only by a value outside the enumerators; it matches nothing.
    return false;
}

}  // namespace

const std::vector<Selector>& commandTable() {
    // Argument types are positional: checkArguments compares them index by index, so their order
    // is part of the protocol.
    static const std::vector<Selector> table{
        {.name = commands::getVersion, .arguments = {}, .reply = ReplyType::string},
        {.name = commands::startOpenVPNTunnel, .arguments = {string, string, string}, .reply = ReplyType::none},
        {.name = commands::stopOpenVPNTunnel, .arguments = {}, .reply = ReplyType::none},
        {.name = commands::obtainOpenVPNState, .arguments = {}, .reply = ReplyType::string},
        {.name = commands::startWireguardTunnel, .arguments = {wireguardConfiguration, string}, .reply = ReplyType::none},
        {.name = commands::stopWireguardTunnel, .arguments = {}, .reply = ReplyType::none},
        {.name = commands::obtainWireguardState, .arguments = {}, .reply = ReplyType::int64},
        {.name = commands::enableKillSwitch, .arguments = {stringList, boolean, boolean}, .reply = ReplyType::boolean},
        {.name = commands::disableKillSwitch, .arguments = {}, .reply = ReplyType::boolean},
        {.name = commands::isKillSwitchEnabled, .arguments = {}, .reply = ReplyType::boolean},
        {.name = commands::suicide, .arguments = {}, .reply = ReplyType::boolean},
        {.name = commands::getAuthorizationRight, .arguments = {}, .reply = ReplyType::data},
        {.name = commands::injectDNS, .arguments = {string, stringList}, .reply = ReplyType::boolean},
        {.name = commands::disableSystemProxy, .arguments = {}, .reply = ReplyType::none},
        {.name = commands::enableSystemProxy, .arguments = {port}, .reply = ReplyType::none},
        {.name = commands::installFromBundleWithToken, .arguments = {data}, .reply = ReplyType::boolean},
    };
    return table;
}

const std::vector<Selector>& callbackTable() {
    // The receiver reads these arguments by index too, so a changed row needs the matching change
    // there.
    static const std::vector<Selector> table{
        {.name = callbacks::generalLog, .arguments = {string}, .reply = ReplyType::none},
        {.name = callbacks::handleWireguardEvent, .arguments = {string}, .reply = ReplyType::none},
        {.name = callbacks::handleWireguardStatus, .arguments = {int64}, .reply = ReplyType::none},
        {.name = callbacks::handleWireguardError, .arguments = {string, boolean}, .reply = ReplyType::none},
        {.name = callbacks::handleOpenVPNError, .arguments = {string, boolean, optionalString}, .reply = ReplyType::none},
        {.name = callbacks::handleOpenVPNEvent, .arguments = {string, optionalString}, .reply = ReplyType::none},
    };
    return table;
}

// The tables are searched separately, so a callback's name is unknown as a command.
const Selector* findCommand(std::string_view name) { return findIn(commandTable(), name); }

const Selector* findCallback(std::string_view name) { return findIn(callbackTable(), name); }

std::expected<void, std::string> checkArguments(const Selector& selector, const nlohmann::ordered_json& arguments) {
    // The array test also keeps out null, whose size is 0 and would otherwise suit a command
    // without arguments. Equal sizes make the indexing below valid.
    if (!arguments.is_array() || arguments.size() != selector.arguments.size()) {
        return std::unexpected("expected " + std::to_string(selector.arguments.size()) + " arguments");
    }
    for (std::size_t index = 0; index < selector.arguments.size(); ++index) {
        if (!argumentMatches(selector.arguments[index], arguments[index])) {
            // Positions count from one: a mismatch at index 1 is reported as argument 2.
            return std::unexpected("argument " + std::to_string(index + 1) + " has the wrong type");
        }
    }
    return {};
}

bool replyMatches(ReplyType type, const nlohmann::ordered_json& value) {
    switch (type) {
        case ReplyType::none:
            // A command without a reply answers null; any other value is a mismatch.
            return value.is_null();
        case ReplyType::string:
            return value.is_string();
        case ReplyType::int64:
            return value.is_number_integer();
        case ReplyType::boolean:
            return value.is_boolean();
        case ReplyType::data:
            return argumentMatches(ArgumentType::data, value);
    }
    return false;
}

}  // namespace helper::protocol
