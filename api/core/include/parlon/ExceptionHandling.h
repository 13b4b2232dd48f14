#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/error/Error.h"

namespace parlon {

// The program's sink of unexpected errors, installed in the network engine.
class ExceptionHandling {
public:
    // Named values that help to understand the error (the answer's header fields, say).
    using UserInfo = std::map<std::string, nlohmann::json>;

    virtual ~ExceptionHandling() = default;

    virtual void handle(const platform::Error& error, const UserInfo& userInfo) = 0;
    virtual void handle(const platform::Error& error) = 0;
};

}  // namespace parlon
