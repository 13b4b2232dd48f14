#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace platform {

// One message of the helper's socket protocol, the JSON object of one frame:
//   {"v":1,"kind":"call","id":17,"sel":"isKillSwitchEnabled:","args":[]}
//   {"v":1,"kind":"reply","id":17,"value":true}
//   {"v":1,"kind":"error","id":17,"message":"unknown selector"}
//   {"v":1,"kind":"callback","sel":"generalLog:","args":["text"]}
// Every call has an id, also one whose caller wants no reply, so that the peer can refuse it.
struct XPCMessage {
    enum class Kind { call, reply, error, callback };

    Kind kind = Kind::call;
    std::uint64_t id = 0;                                        // call, reply, error
    std::string selector;                                        // call, callback
    nlohmann::ordered_json arguments = nlohmann::ordered_json::array();  // call, callback
    nlohmann::ordered_json value;                                // reply
    std::string message;                                         // error

    static XPCMessage call(std::uint64_t id, std::string selector, nlohmann::ordered_json arguments);
    static XPCMessage reply(std::uint64_t id, nlohmann::ordered_json value);
    static XPCMessage error(std::uint64_t id, std::string message);
    static XPCMessage callback(std::string selector, nlohmann::ordered_json arguments);
};

inline constexpr int kXPCProtocolVersion = 1;

// The message as a JSON object, members in a fixed order.
nlohmann::ordered_json toJSON(const XPCMessage& message);

// A frame's object as a message: "v" must be 1, the kind known and its members present with
// their types (an id is a non-negative integer, arguments an array). Anything else is an error,
// on which the connection closes.
std::expected<XPCMessage, Error> decodeMessage(const nlohmann::json& object);

}  // namespace platform
