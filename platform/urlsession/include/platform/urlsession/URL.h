#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/urlsession/URLQueryItem.h"

namespace platform {

// An absolute URL, parsed and normalised by libcurl's URL API. A value type: the parts are
// read once at parse time.
class URL {
public:
    // Absolute URLs with a scheme (http, https, file and others that libcurl can parse); no
    // value for anything else.
    static std::optional<URL> parse(std::string_view text);
    // A file URL for an absolute file-system path (percent-encoded as needed).
    static URL fileURL(std::string_view absolutePath);

    const std::string& absoluteString() const { return absoluteString_; }
    // Lower case, as libcurl normalises it.
    const std::string& scheme() const { return scheme_; }
    // As written (letter case kept); an IPv6 literal without its brackets. Empty for file URLs.
    const std::string& host() const { return host_; }
    // The explicit port, when the text names one.
    std::optional<int> port() const { return port_; }
    // The port a connection goes to: the explicit one or the scheme's default (0 when unknown).
    int effectivePort() const;
    // Percent-encoded, as in the text; "/" at least for http(s).
    const std::string& path() const { return path_; }
    // The path percent-decoded: the file-system path of a file URL.
    std::string decodedPath() const;
    // The last path component, decoded ("" for "/").
    std::string lastPathComponent() const;
    // Percent-encoded, without "?"; no value when the URL has none.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // The query split at "&" and "=", decoded (a "+" stays a "+").
    std::vector<URLQueryItem> queryItems() const;
    // A copy whose query is exactly these items, in this order, each name and value
    // percent-encoded (everything but unreserved characters). An empty list removes the query.
    std::optional<URL> settingQueryItems(const std::vector<URLQueryItem>& items) const;
    // A copy with another path, given percent-encoded; no value when libcurl refuses it.
    std::optional<URL> settingPath(std::string_view encodedPath) const;
    // `reference` resolved against this URL (absolute or relative), as a redirect is.
    std::optional<URL> resolving(std::string_view reference) const;

    friend bool operator==(const URL& a, const URL& b) { return a.absoluteString_ == b.absoluteString_; }

private:
    URL() = default;
    // From a libcurl URL handle (CURLU*), kept opaque so that this header needs no libcurl.
    static std::optional<URL> fromHandle(void* handle);
    // The text cut before the path, the path, "?query" and "#fragment" (each possibly empty).
    struct TextParts {
        std::string_view beforePath;
        std::string_view path;
        std::string_view query;
        std::string_view fragment;
    };
    TextParts splitText() const;

    std::string absoluteString_;
    std::string scheme_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace platform
