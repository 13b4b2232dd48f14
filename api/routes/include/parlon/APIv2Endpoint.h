#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codrel/EndPoint.h"
#include "parlon/ServerConfigType.h"

namespace parlon {

// The backend's routes under /api/v2. Every case carries the access token; none has a body.
class APIv2Endpoint : public codrel::EndPoint {
public:
    struct Defaults {
        std::string token;
    };
    struct CurrentSubscription {
        std::string token;
    };
    struct Account {
        std::string token;
    };
    struct Version {
        std::string token;
    };
    struct Credential {
        std::string token;
    };
    struct DNSGuard {
        std::string token;
    };
    struct Configs {
        std::vector<ServerConfigType> types;
        std::string accessToken;
    };

    using Case = std::variant<Defaults, CurrentSubscription, Account, Version, Credential, DNSGuard, Configs>;

    APIv2Endpoint(Case value) : value_(std::move(value)) {}

    std::optional<std::string> path() const override;
    codrel::HTTPMethod method() const override;
    std::optional<codrel::TextDictionary> headers() const override;
    // "fields" for a non-empty `Configs`: the raw values in list order, joined with ",".
    std::optional<codrel::TextDictionary> uriParameters() const override;

private:
    Case value_;
};

}  // namespace parlon
