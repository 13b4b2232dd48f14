/*
 * Shared helpers for the account tests: a private home with logging on, plus ready-made users and
 * errors. Logger and UserDefaults are process-wide, so LoggedHome resets them on entry and exit to
 * keep tests apart.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bedrune/Logger.h"
#include "codrel/ErrorResponse.h"
#include "parlon/User.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/error/Error.h"
#include "testbed/ScopedHome.h"

namespace acctora::testing {

// A private home whose log is on, for tests that read what was logged.
class LoggedHome {
public:
    LoggedHome() {
        platform::UserDefaults::resetForTesting();
        bedrune::Logger::resetForTesting();
        bedrune::Logger::makeLogging(true);
    }
    ~LoggedHome() {
        bedrune::Logger::resetForTesting();
        platform::UserDefaults::resetForTesting();
    }

    std::string log() const {
        const auto path = bedrune::Logger::shared()->filePath();
        // Without a log file the text is empty, so searches in it simply find nothing.
        if (!path) return {};
        std::ifstream file(*path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // As a member it is built before the constructor body and destroyed after the destructor body,
    // so both resets run while the private home is in force.
    testbed::ScopedHome home;
};

inline parlon::User user(std::string email, std::int64_t confirm = 1) {
    parlon::User user;
    user.id = 17;
    user.email = std::move(email);
    user.confirm = confirm;
    return user;
}

inline platform::Error backendItem(std::optional<std::string> name, std::optional<std::int64_t> status = 400) {
    return platform::Error::from(codrel::ErrorResponse{.message = "refused", .name = std::move(name), .code = 1, .status = status});
}

// Carries no codrel::ErrorResponse, so there is no backend name to translate.
inline platform::Error connectionError() {
    return platform::Error("NSURLErrorDomain", -1009, "The Internet connection appears to be offline.");
}

}  // namespace acctora::testing
