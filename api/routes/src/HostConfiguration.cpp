/*
 * Base for configurations that add a path to a host. baseURL checks the domain and joins the path,
 * and its result is what the constructor expects; the headers start from the user agent and can be
 * replaced later.
 */
#include "parlon/HostConfiguration.h"

#include "DomainURL.h"
#include "codrel/SessionFactory.h"

namespace parlon {

namespace {

// No user agent gives no dictionary at all, rather than an empty one.
std::optional<codrel::TextDictionary> userAgentHeaders(const std::optional<std::string>& userAgent) {
    if (!userAgent) return std::nullopt;
    return codrel::TextDictionary{{"User-Agent", *userAgent}};
}

}  // namespace

HostConfiguration::HostConfiguration(Private, platform::URL baseURL,
                                     const std::optional<std::string>& userAgent,
                                     codrel::PinningMode pinningMode)
    : NetworkConfiguration(std::move(baseURL), codrel::make(codrel::SessionFactory::shared),
                           std::move(pinningMode)),
      headers_(userAgentHeaders(userAgent)) {}

std::optional<codrel::TextDictionary> HostConfiguration::headers() const { return headers_.get(); }

void HostConfiguration::setHeaders(std::optional<codrel::TextDictionary> headers) {
    headers_.set(std::move(headers));
}

std::expected<platform::URL, platform::Error> HostConfiguration::baseURL(std::string_view domain,
                                                                         std::string_view basePath) {
    static const std::string kFailure = "Wrong api string";
    auto url = detail::domainURL(domain, kFailure);
    if (!url) return std::unexpected(std::move(url.error()));
    return detail::appendingPathComponent(*url, basePath, kFailure);
}

}  // namespace parlon
