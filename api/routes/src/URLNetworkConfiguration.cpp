/*
 * Configuration for one complete URL, used as given: nothing is appended to its path, and requests
 * are unpinned. The URL must still be http or https with a host, or create returns an error.
 */
#include "parlon/URLNetworkConfiguration.h"

#include "DomainURL.h"
#include "codrel/SessionFactory.h"

namespace parlon {

std::expected<std::shared_ptr<URLNetworkConfiguration>, platform::Error> URLNetworkConfiguration::create(
    std::string_view urlString) {
    auto url = detail::domainURL(urlString, "Wrong url string");
    if (!url) return std::unexpected(std::move(url.error()));
    return std::make_shared<URLNetworkConfiguration>(Private(), std::move(*url));
}

URLNetworkConfiguration::URLNetworkConfiguration(Private, platform::URL url)
    : NetworkConfiguration(std::move(url), codrel::make(codrel::SessionFactory::shared),
                           codrel::PinningMode::none()) {}

}  // namespace parlon
