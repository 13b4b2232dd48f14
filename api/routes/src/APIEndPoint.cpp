/*
 * Turns the held route into request parts by overload resolution: each accessor visits the variant
 * and lets the route's type choose the code. A route without a `wire` overload does not compile,
 * while one without its own `body` overload falls back to the template and sends no body. Whether
 * a header is sent depends on the struct having a `token` member.
 */
#include "parlon/APIEndPoint.h"

#include "RouteParts.h"

namespace parlon {

namespace {

using Api = APIEndPoint;
using codrel::HTTPMethod;

struct Wire {
    std::string path;
    // The default for entries that give only a path; `CheckAvailability` alone overrides it.
    HTTPMethod method = HTTPMethod::post;
};

Wire wire(const Api::Location&) { return {"location/"}; }
Wire wire(const Api::LocationCategories&) { return {"location/list/"}; }
Wire wire(const Api::LocationAddress&) { return {"location/ip-addresses/"}; }
Wire wire(const Api::LocationLastChange&) { return {"location/time-stamp-changed/"}; }
Wire wire(const Api::LocationOptimal&) { return {"location/optimal/"}; }
Wire wire(const Api::VPNServer&) { return {"server/"}; }
Wire wire(const Api::ProxyServer&) { return {"server/xi/"}; }
Wire wire(const Api::WireGuardServer&) { return {"server/"}; }
Wire wire(const Api::Me&) { return {"me/"}; }
Wire wire(const Api::Repo&) { return {"repo/"}; }
Wire wire(const Api::DeviceAlive&) { return {"device/alive/"}; }
Wire wire(const Api::DeviceToken&) { return {"device/token/"}; }
Wire wire(const Api::Event&) { return {"event/"}; }
Wire wire(const Api::EventComplete&) { return {"event/complete/"}; }
Wire wire(const Api::AccountAuthenticationToken&) { return {"account/account-auth-token/"}; }
Wire wire(const Api::CheckAvailability&) { return {"available/", HTTPMethod::get}; }

// Chosen only when no exact non-template overload exists. A route that gains body fields needs its
// own overload, or the fields are silently left out.
template <class Route>
std::optional<nlohmann::json> body(const Route&) {
    return std::nullopt;
}
template <class Route>
nlohmann::json serverBody(const Route& route) {
    // Region "de", protocol "udp" and type 1 give {"region":"de","protocol":"udp","type":1}; the
    // type stays a JSON number.
    return {{"region", route.region}, {"protocol", route.protocol}, {"type", route.type}};
}
std::optional<nlohmann::json> body(const Api::VPNServer& route) { return serverBody(route); }
std::optional<nlohmann::json> body(const Api::ProxyServer& route) { return serverBody(route); }
std::optional<nlohmann::json> body(const Api::WireGuardServer& route) {
    auto members = serverBody(route);
    members["publicKey"] = route.publicKey;
    return members;
}
std::optional<nlohmann::json> body(const Api::Repo& route) {
    return detail::withMetadata(nlohmann::json::object(), route.metadata);
}
std::optional<nlohmann::json> body(const Api::DeviceToken& route) {
    return detail::withMetadata({{"token", route.deviceToken}}, route.metadata);
}
// The nested braces make an object: ids 4 and 7 give {"ids":[4,7]}, and an empty list gives
// {"ids":[]}.
std::optional<nlohmann::json> body(const Api::EventComplete& route) { return nlohmann::json{{"ids", route.ids}}; }

}  // namespace

std::optional<std::string> APIEndPoint::path() const {
    return std::visit([](const auto& route) { return wire(route).path; }, value_);
}

codrel::HTTPMethod APIEndPoint::method() const {
    return std::visit([](const auto& route) { return wire(route).method; }, value_);
}

std::optional<codrel::TextDictionary> APIEndPoint::headers() const {
    return std::visit(
        [](const auto& route) -> std::optional<codrel::TextDictionary> {
            // Settled per route type at compile time, not by content: an empty token still takes
            // this branch.
            if constexpr (requires { route.token; }) {
                return detail::bearerHeader(route.token);
            } else {
                return std::nullopt;
            }
        },
        value_);
}

std::optional<nlohmann::json> APIEndPoint::bodyParameters() const {
    return std::visit([](const auto& route) { return body(route); }, value_);
}

}  // namespace parlon
