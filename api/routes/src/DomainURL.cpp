/*
 * Checks domain text and joins paths for the configurations, reporting each failure as
 * malformedURL with the caller's text.
 */
#include "DomainURL.h"

#include "codrel/CodrelError.h"

namespace parlon::detail {

namespace {

platform::Error malformed(const std::string& failure) {
    return platform::Error::from(codrel::CodrelError::malformedURL(), failure);
}

}  // namespace

std::expected<platform::URL, platform::Error> domainURL(std::string_view text, const std::string& failure) {
    auto url = platform::URL::parse(text);
    // The parse result is tested first because the later conditions dereference it. A URL can
    // parse and still have another scheme or no host.
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) {
        return std::unexpected(malformed(failure));
    }
    return std::move(*url);
}

std::expected<platform::URL, platform::Error> appendingPathComponent(const platform::URL& url,
                                                                     std::string_view component,
                                                                     const std::string& failure) {
    std::string path = url.path();
    // With path "/v1" and component "/auth" this gives "/v1/", drops the component's slash and
    // ends as "/v1/auth"; an empty path gives "/auth".
    if (path.empty() || path.back() != '/') path += '/';
    if (!component.empty() && component.front() == '/') component.remove_prefix(1);
    path += component;
    auto appended = url.settingPath(path);
    if (!appended) return std::unexpected(malformed(failure));
    return std::move(*appended);
}

}  // namespace parlon::detail
