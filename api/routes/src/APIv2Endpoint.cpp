/*
 * Maps each API v2 route to the parts of its request. The endpoint holds one route in a variant,
 * and every accessor visits it and picks an overload by route type, so a new route needs its own
 * wire overload before this compiles. All routes carry a bearer token.
 */
#include "parlon/APIv2Endpoint.h"

#include "RouteParts.h"

namespace parlon {

namespace {

using ApiV2 = APIv2Endpoint;
using codrel::HTTPMethod;

// The method defaults to GET, so a route that lists just a path is a GET and the POST routes must
// say so.
struct WireV2 {
    std::string path;
    HTTPMethod method = HTTPMethod::get;
};

WireV2 wire(const ApiV2::Defaults&) { return {"default/"}; }
WireV2 wire(const ApiV2::CurrentSubscription&) { return {"subscription/"}; }
WireV2 wire(const ApiV2::Account&) { return {"user/"}; }
WireV2 wire(const ApiV2::Version&) { return {"version/"}; }
WireV2 wire(const ApiV2::Credential&) { return {"credential/", HTTPMethod::post}; }
WireV2 wire(const ApiV2::DNSGuard&) { return {"dns-guard/"}; }
WireV2 wire(const ApiV2::Configs&) { return {"config/", HTTPMethod::post}; }

// Configs names its token field differently; its plain overload below is preferred over this
// template.
template <class Route>
const std::string& token(const Route& route) {
    return route.token;
}
const std::string& token(const ApiV2::Configs& route) { return route.accessToken; }

}  // namespace

std::optional<std::string> APIv2Endpoint::path() const {
    return std::visit([](const auto& route) { return wire(route).path; }, value_);
}

codrel::HTTPMethod APIv2Endpoint::method() const {
    return std::visit([](const auto& route) { return wire(route).method; }, value_);
}

std::optional<codrel::TextDictionary> APIv2Endpoint::headers() const {
    return std::visit([](const auto& route) { return detail::bearerHeader(token(route)); }, value_);
}

std::optional<codrel::TextDictionary> APIv2Endpoint::uriParameters() const {
    const auto* configs = std::get_if<Configs>(&value_);
    // Without types the parameter is left out altogether, not sent as an empty list.
    if (!configs || configs->types.empty()) return std::nullopt;
    std::string fields;
    for (const auto type : configs->types) {
        if (!fields.empty()) fields += ',';
        fields += rawValue(type);
    }
    return codrel::TextDictionary{{"fields", fields}};
}

}  // namespace parlon
