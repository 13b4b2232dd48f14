#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/urlsession/URL.h"

namespace facetta {

// The service's web pages, built from the environment on every call.
class Links {
public:
    enum class Link { privacyPolicy, termsOfService, accountLogin, help, checkIP, thankYou };

    // Put before the site endpoint to form the support and the address-check hosts.
    static constexpr std::string_view kSupportHostLabel = "support.";
    static constexpr std::string_view kCheckIPHostLabel = "ip.";

    Links() = delete;

    // The link's address as text.
    static std::string text(Link link);
    // The link parsed; none when its text is no valid URL (before `Environment::configure` too).
    static std::optional<platform::URL> url(Link link);

    static std::optional<platform::URL> privacyPolicy() { return url(Link::privacyPolicy); }
    static std::optional<platform::URL> termsOfService() { return url(Link::termsOfService); }
    // Optional as well: an endpoint that forms no address must not crash the program.
    static std::optional<platform::URL> accountLogin() { return url(Link::accountLogin); }
    static std::optional<platform::URL> help() { return url(Link::help); }
    static std::optional<platform::URL> checkIP() { return url(Link::checkIP); }
    static std::optional<platform::URL> thankYou() { return url(Link::thankYou); }

    static constexpr std::array allLinks{Link::privacyPolicy, Link::termsOfService, Link::accountLogin,
                                         Link::help,          Link::checkIP,        Link::thankYou};
};

}  // namespace facetta
