/*
 * Models one first-version API request as a value: the alternative held in the variant picks the
 * route, and its fields supply the token and the body. The four overrides read that one value and
 * nothing else, so path, method, headers and body agree with each other for a call. A new route
 * needs its struct, an entry in `Case` and a path in the source file.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codrel/EndPoint.h"

namespace parlon {

// The backend's routes under /api/, other than authorization. A value made per call; the cases
// that carry a token or device facts have no text form.
class APIEndPoint : public codrel::EndPoint {
public:
    struct Location {
        // The name matters: `headers()` looks for a member called `token`, so a renamed field
        // would still compile but send no bearer header.
        std::string token;
    };
    struct LocationCategories {
        std::string token;
    };
    struct LocationAddress {
        std::string token;
    };
    struct LocationLastChange {
        std::string token;
    };
    struct LocationOptimal {
        std::string token;
    };
    struct VPNServer {
        std::string region;
        std::string protocol;
        int type = 0;
        std::string token;
    };
    struct ProxyServer {
        std::string region;
        std::string protocol;
        int type = 0;
        std::string token;
    };
    struct WireGuardServer {
        std::string region;
        std::string protocol;
        int type = 0;
        std::string publicKey;
        std::string token;
    };
    struct Me {
        std::string token;
    };
    struct Repo {
        codrel::TextDictionary metadata;
    };
    struct DeviceAlive {
        std::string token;
    };
    struct DeviceToken {
        // Travels in the body under "token"; the access token below goes into the header.
        std::string deviceToken;
        codrel::TextDictionary metadata;
        std::string token;
    };
    struct Event {
        std::string token;
    };
    struct EventComplete {
        std::vector<std::int64_t> ids;
        std::string token;
    };
    struct AccountAuthenticationToken {
        std::string token;
    };
    struct CheckAvailability {};

    using Case =
        std::variant<Location, LocationCategories, LocationAddress, LocationLastChange, LocationOptimal,
                     VPNServer, ProxyServer, WireGuardServer, Me, Repo, DeviceAlive, DeviceToken, Event,
                     EventComplete, AccountAuthenticationToken, CheckAvailability>;

    // Converts implicitly from a `Case` only; a bare route struct needs `APIEndPoint(...)` written
    // out, since C++ chains at most one user-defined conversion.
    APIEndPoint(Case value) : value_(std::move(value)) {}

    std::optional<std::string> path() const override;
    codrel::HTTPMethod method() const override;
    // "Authorization" with the bearer token, except for `Repo` and `CheckAvailability`.
    std::optional<codrel::TextDictionary> headers() const override;
    std::optional<nlohmann::json> bodyParameters() const override;

private:
    Case value_;
};

}  // namespace parlon
