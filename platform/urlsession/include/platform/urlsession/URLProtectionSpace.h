#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/urlsession/ServerTrust.h"

namespace platform {

inline constexpr std::string_view kURLAuthenticationMethodServerTrust =
    "NSURLAuthenticationMethodServerTrust";
inline constexpr std::string_view kURLAuthenticationMethodClientCertificate =
    "NSURLAuthenticationMethodClientCertificate";
inline constexpr std::string_view kURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr std::string_view kURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";

// Where a challenge comes from: host, port, protocol and method; a server-trust challenge
// carries the trust.
struct URLProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;
    std::string authenticationMethod;
    std::shared_ptr<const ServerTrust> serverTrust;
};

}  // namespace platform
