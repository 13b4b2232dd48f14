#include "facetta/Links.h"

#include "facetta/Environment.h"
#include "platform/base/AsciiCase.h"

namespace facetta {

std::string Links::text(Link link) {
    const auto environment = Environment::values();
    const std::string& site = environment.siteEndpoint;
    switch (link) {
        case Link::privacyPolicy:
            return "https://" + site + "/privacy-policy/";
        case Link::termsOfService:
            return "https://" + site + "/terms-of-service/";
        case Link::accountLogin:
            return "https://" + site + "/account-auth/";
        case Link::help:
            return "https://" + std::string(kSupportHostLabel) + site + "/";
        case Link::checkIP:
            return "https://" + std::string(kCheckIPHostLabel) + site +
                   "/?utm_source=mac_app&utm_medium=user&utm_campaign=check_ip";
        case Link::thankYou:
            return "https://" + environment.onboardingLink;
    }
    return {};
}

std::optional<platform::URL> Links::url(Link link) {
    const auto environment = Environment::values();
    const std::string& source =
        link == Link::thankYou ? environment.onboardingLink : environment.siteEndpoint;
    // Nothing configured forms no address, though the parser would read "https:///privacy-policy/"
    // as the host "privacy-policy" and "https://support./" as a host of its own.
    if (source.empty()) return std::nullopt;
    const std::string address = text(link);
    auto url = platform::URL::parse(address);
    if (!url || url->scheme() != "https") return std::nullopt;
    // The host must be the one written, not one the parser mended out of a broken text.
    const auto hostStart = std::string_view("https://").size();
    const auto hostEnd = address.find_first_of("/?#", hostStart);
    const std::string written =
        address.substr(hostStart, hostEnd == std::string::npos ? hostEnd : hostEnd - hostStart);
    if (written.empty() || !platform::equalsIgnoringASCIICase(written, url->host())) return std::nullopt;
    return url;
}

}  // namespace facetta
