#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bedrune/SensitiveStringStorage.h"
#include "bedrune/Stopwatch.h"

namespace parlon::detail {

// One persisted token: its text, kept in the secure storage under its name, and whether it is
// still valid: the number after its last "_" must lie beyond the trusted time, which is the
// base time plus the stopwatch's reading since that base was taken.
class TokenManager {
public:
    // Reads the token stored under the name (none when absent) and starts the stopwatch.
    TokenManager(std::string tokenName, std::shared_ptr<bedrune::SensitiveStringStorage> tokenStorage,
                 double baseTimestamp, std::shared_ptr<bedrune::Stopwatch> stopwatch);

    const std::string& tokenName() const { return tokenName_; }

    std::optional<std::string> token() const;
    // Keeps the text (none becomes the empty text) and writes the same text into the storage:
    // absence would delete the entry. The write is not checked; the kept text is the one in force.
    void setToken(const std::optional<std::string>& token);

    bool isValid() const;
    // The token when it is valid, judged on the same reading of it.
    std::optional<std::string> validToken() const;

    // A new trusted base, and the stopwatch restarted from it.
    void updateBaseTimestamp(double baseTimestamp);

    // The expiry written into a token: the decimal number after its last "_", whole text only.
    static std::optional<double> expiry(const std::string& token);

private:
    const std::string tokenName_;
    const std::shared_ptr<bedrune::SensitiveStringStorage> tokenStorage_;
    const std::shared_ptr<bedrune::Stopwatch> stopwatch_;
    mutable std::mutex mutex_;
    double baseTimestamp_;
    std::optional<std::string> token_;
};

}  // namespace parlon::detail
