/*
 * Parses, takes apart and edits URLs on top of libcurl's URL parser. Parsing fills a value object
 * once from a handle that is then discarded, and the getters read those stored parts. Edits cut up
 * the stored text, swap one piece and parse the result again, so an edited URL passes the same
 * checks as a new one and can come back empty.
 */
#include "platform/urlsession/URL.h"

#include <algorithm>
#include <charconv>

#include "CurlURLHandle.h"
#include "platform/urlsession/PercentEncoding.h"

namespace platform {

namespace {

using detail::CurlURLHandle;
using detail::curlURLPart;

// Lets schemes through that libcurl can parse but not transfer.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

CurlURLHandle handleFor(std::string_view text) {
    CurlURLHandle handle(curl_url());
    if (!handle) {
        return nullptr;
    }
    // libcurl needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), kParseFlags) != CURLUE_OK) {
        return nullptr;
    }
    return handle;
}

}  // namespace

// Expects a CURLU handle, which stays the caller's. The whole text and the scheme are required; a
// missing host, port, query or fragment is no error.
std::optional<URL> URL::fromHandle(void* opaque) {
    auto* handle = static_cast<CURLU*>(opaque);
    URL url;
    auto text = curlURLPart(handle, CURLUPART_URL);
    auto scheme = curlURLPart(handle, CURLUPART_SCHEME);
    if (!text || !scheme) {
        return std::nullopt;
    }
    url.absoluteString_ = std::move(*text);
    url.scheme_ = std::move(*scheme);
    auto host = curlURLPart(handle, CURLUPART_HOST);
    if (host) {
        // An IPv6 host is stored bare: "[::1]" becomes "::1".
        if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
            *host = host->substr(1, host->size() - 2);
        }
        url.host_ = std::move(*host);
    }
    if (auto port = curlURLPart(handle, CURLUPART_PORT)) {
        int value = 0;
        auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
        // The port counts only if the whole text is a number.
        if (error == std::errc() && end == port->data() + port->size()) {
            url.port_ = value;
        }
    }
    url.path_ = curlURLPart(handle, CURLUPART_PATH).value_or("");
    url.query_ = curlURLPart(handle, CURLUPART_QUERY);
    url.fragment_ = curlURLPart(handle, CURLUPART_FRAGMENT);
    return url;
}

std::optional<URL> URL::parse(std::string_view text) {
    auto handle = handleFor(text);
    if (!handle) {
        return std::nullopt;
    }
    return fromHandle(handle.get());
}

URL URL::fileURL(std::string_view absolutePath) {
    std::string encoded;
    std::size_t start = 0;
    // Encodes segment by segment so that the separators stay as they are: "/a b/c" gives
    // "/a%20b/c". A path without a leading slash gets one afterwards.
    while (start <= absolutePath.size()) {
        const std::size_t slash = absolutePath.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? absolutePath.size() : slash;
        encoded += percentEncoded(absolutePath.substr(start, end - start), kPathSegmentAllowed);
        if (slash == std::string_view::npos) {
            break;
        }
        encoded += '/';
        start = slash + 1;
    }
    if (encoded.empty() || encoded.front() != '/') {
        encoded.insert(encoded.begin(), '/');
    }
    auto url = parse("file://" + encoded);
    if (!url) {
        // Every byte outside the unreserved set is escaped, so libcurl accepts the text.
        url = parse("file:///");
    }
    return *url;
}

int URL::effectivePort() const {
    if (port_) {
        return *port_;
    }
    if (scheme_ == "https") {
        return 443;
    }
    if (scheme_ == "http") {
        return 80;
    }
    // 0 means that no port is given and the scheme has no default here.
    return 0;
}

std::string URL::decodedPath() const { return detail::percentDecode(path_); }

std::string URL::lastPathComponent() const {
    std::string_view path = path_;
    // Trailing slashes are ignored, so "/a/b/" gives "b", while "/" gives an empty name. Decoding
    // comes last, so an escaped slash in "a%2Fb" does not split the name.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return detail::percentDecode(last);
}

std::vector<URLQueryItem> URL::queryItems() const {
    std::vector<URLQueryItem> items;
    if (!query_ || query_->empty()) {
        return items;
    }
    std::string_view rest = *query_;
    // "a=1&b&c=" yields a with "1", b with no value and c with an empty one; settingQueryItems()
    // writes that difference back. Only the first equals sign splits, so "x=y=z" has the value
    // "y=z".
    while (true) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const std::size_t equals = pair.find('=');
        URLQueryItem item;
        item.name = detail::percentDecode(pair.substr(0, equals));
        if (equals != std::string_view::npos) {
            item.value = detail::percentDecode(pair.substr(equals + 1));
        }
        items.push_back(std::move(item));
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    return items;
}

std::optional<URL> URL::settingQueryItems(const std::vector<URLQueryItem>& items) const {
    std::string query;
    for (const auto& item : items) {
        if (!query.empty()) {
            query += '&';
        }
        query += percentEncoded(item.name, kQueryValueAllowed);
        if (item.value) {
            query += '=';
            query += percentEncoded(*item.value, kQueryValueAllowed);
        }
    }
    const auto parts = splitText();
    return parse(std::string(parts.beforePath) + std::string(parts.path) +
                 (items.empty() ? "" : "?" + query) + std::string(parts.fragment));
}

std::optional<URL> URL::settingPath(std::string_view encodedPath) const {
    const auto parts = splitText();
    std::string path(encodedPath);
    // The path is taken as already encoded; only a missing leading slash is added. Query and
    // fragment are kept.
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    return parse(std::string(parts.beforePath) + path + std::string(parts.query) +
                 std::string(parts.fragment));
}

// Edits go through the whole text: libcurl's part setters would rewrite percent-escapes in
// lower case, while a parsed text keeps them as written.
URL::TextParts URL::splitText() const {
    const std::string_view text = absoluteString_;
    const std::size_t fragmentStart = std::min(text.find('#'), text.size());
    const std::size_t queryStart = std::min(text.substr(0, fragmentStart).find('?'), fragmentStart);
    const std::size_t authority = text.find("://");
    const std::size_t afterScheme = authority == std::string_view::npos ? 0 : authority + 3;
    const std::size_t pathStart = std::min(text.substr(0, queryStart).find('/', afterScheme), queryStart);
    return TextParts{text.substr(0, pathStart), text.substr(pathStart, queryStart - pathStart),
                     text.substr(queryStart, fragmentStart - queryStart), text.substr(fragmentStart)};
}

std::optional<URL> URL::resolving(std::string_view reference) const {
    auto handle = handleFor(absoluteString_);
    if (!handle) {
        return std::nullopt;
    }
    const std::string text(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), kParseFlags) != CURLUE_OK) {
        return std::nullopt;
    }
    return fromHandle(handle.get());
}

}  // namespace platform
