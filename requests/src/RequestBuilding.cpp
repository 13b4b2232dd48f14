/*
 * Turns an end point and a configuration into a URLRequest, with either a JSON or a multipart
 * body. Both ways first join the end point's path to the base address, then set the method,
 * headers and body, and attach a PinningTrustPolicy made from the configuration's pinning mode.
 * The JSON way also adds the query; the multipart way takes or makes a boundary, which has to be
 * the same in the header and the body. A step that fails returns its error in place of a request.
 */
#include "codrel/RequestBuilding.h"

#include <chrono>

#include "codrel/CodrelError.h"
#include "codrel/MultipartBody.h"
#include "codrel/PinningTrustPolicy.h"
#include "platform/base/Base64.h"
#include "platform/json/Json.h"
#include "platform/urlsession/PercentEncoding.h"

namespace codrel {

namespace {

constexpr platform::URLRequest::Seconds kTimeout{60};
constexpr std::string_view kJSON = "application/json";

// The base address with the path appended as one component: a separating slash is added when
// the base lacks one; slashes of the path stay.
std::expected<platform::URL, platform::Error> address(const platform::URL& base,
                                                      const std::optional<std::string>& path) {
    if (!path) return base;
    std::string joined = base.path();
    std::string_view appended = *path;
    // With the base path "/api", both "users" and "/users" give "/api/users". Only one leading
    // slash is dropped, so "//users" gives "/api//users", and an empty path gives "/api/".
    if (joined.empty() || joined.back() != '/') joined += '/';
    if (!appended.empty() && appended.front() == '/') appended.remove_prefix(1);
    // Only the appended part is encoded here; the base path is used as it stands.
    joined += platform::percentEncoded(appended, platform::kRoutePathAllowed);
    auto url = base.settingPath(joined);
    if (!url) return std::unexpected(CodrelError::malformedURL().error());
    return std::move(*url);
}

// Where a value still holds bytes, which JSON cannot carry.
std::optional<std::string> bytesInside(const nlohmann::json& value, const std::string& path) {
    if (value.is_binary()) return path;
    if (!value.is_structured()) return std::nullopt;
    // For an array, items() gives the index as the key, so bytes in the first element of "files"
    // are reported as "files.0".
    for (const auto& [key, member] : value.items()) {
        if (auto found = bytesInside(member, path.empty() ? key : path + "." + key)) return found;
    }
    return std::nullopt;
}

// A JSON body: members holding bytes become Base64 text; bytes deeper inside a member have no
// JSON form.
std::expected<std::vector<std::uint8_t>, platform::Error> jsonBody(nlohmann::json parameters) {
    if (!parameters.is_object()) {
        return std::unexpected(platform::Error::from(
            platform::json::EncodingError{"", "The body parameters are not a JSON object."}));
    }
    // Only direct members are replaced: bytes under "icon" become text, while bytes under "icon"
    // inside "user" are left for the check below, which reports "user.icon".
    for (auto& [key, value] : parameters.items()) {
        if (value.is_binary()) value = platform::base64Encode(value.get_binary());
    }
    // Has to follow the replacement, or the direct members that may hold bytes would be refused
    // too.
    if (const auto path = bytesInside(parameters, "")) {
        return std::unexpected(platform::Error::from(
            platform::json::EncodingError{*path, "Bytes inside a value have no JSON form."}));
    }
    const auto text = platform::json::serialize(platform::json::toJSON(parameters));
    if (!text) return std::unexpected(text.error());
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

void setHeaders(platform::URLRequest& request, const std::optional<TextDictionary>& headers) {
    if (!headers) return;
    for (const auto& [name, value] : *headers) request.setValue(value, name);
}

}  // namespace

std::expected<platform::URLRequest, platform::Error> makeURLRequest(
    const EndPoint& endPoint, const RequestConfigurable& configuration) {
    auto url = address(configuration.apiURL(), endPoint.path());
    if (!url) return std::unexpected(url.error());
    platform::URLRequest request(std::move(*url), platform::URLRequestCachePolicy::useProtocolCachePolicy,
                                 kTimeout);
    request.setHTTPMethod(std::string(rawValue(endPoint.method())));
    // Absent parameters leave the address as address() made it.
    if (const auto query = endPoint.uriParameters()) {
        std::vector<platform::URLQueryItem> items;
        for (const auto& [name, value] : *query) items.push_back({name, value});
        auto withQuery = request.url().settingQueryItems(items);
        if (!withQuery) return std::unexpected(CodrelError::malformedURL().error());
        request.setURL(std::move(*withQuery));
    }
    if (auto parameters = endPoint.bodyParameters()) {
        auto body = jsonBody(std::move(*parameters));
        if (!body) return std::unexpected(body.error());
        request.setHTTPBody(std::move(*body));
    }
    // The JSON types are set first, then the headers of the configuration and last those of the
    // end point, so the more specific source comes later.
    request.setValue(std::string(kJSON), "Accept");
    request.setValue(std::string(kJSON), "Content-Type");
    setHeaders(request, configuration.headers());
    setHeaders(request, endPoint.headers());
    request.setServerTrustPolicy(std::make_shared<PinningTrustPolicy>(configuration.pinningMode()));
    return request;
}

// Makes a fresh random boundary for each request; the overload below takes a given one, which
// makes the body repeatable.
std::expected<platform::URLRequest, platform::Error> makeMultipartURLRequest(
    const EndPoint& endPoint, const NetworkConfigurable& configuration) {
    auto boundary = makeBoundary();
    if (!boundary) return std::unexpected(boundary.error());
    return makeMultipartURLRequest(endPoint, configuration, *boundary);
}

std::expected<platform::URLRequest, platform::Error> makeMultipartURLRequest(
    const EndPoint& endPoint, const NetworkConfigurable& configuration, const std::string& boundary) {
    auto url = address(configuration.apiURL(), endPoint.path());
    if (!url) return std::unexpected(url.error());
    platform::URLRequest request(std::move(*url), platform::URLRequestCachePolicy::useProtocolCachePolicy,
                                 kTimeout);
    request.setHTTPMethod(std::string(rawValue(endPoint.method())));
    setHeaders(request, endPoint.headers());
    // Set after the end point's headers, unlike in the JSON way: the receiver can split the body
    // only with the boundary named here.
    request.setValue(std::string(kJSON), "Accept");
    request.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
    if (const auto parameters = endPoint.multipartParameters()) {
        auto body = multipartBody(*parameters, boundary);
        if (!body) return std::unexpected(body.error());
        // The length counts the bytes of the finished body and has to be read before the body is
        // moved into the request.
        request.setValue(std::to_string(body->size()), "Content-Length");
        request.setHTTPBody(std::move(*body));
    }
    request.setTimeoutInterval(kTimeout);
    // Takes the place of the policy given to the constructor, so that a locally cached answer is
    // not used for a multipart request.
    request.setCachePolicy(platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData);
    request.setServerTrustPolicy(std::make_shared<PinningTrustPolicy>(configuration.pinningMode()));
    return request;
}

}  // namespace codrel
