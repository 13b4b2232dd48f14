#include "parlon/APIEndPoint.h"

#include "RouteParts.h"

namespace parlon {

namespace {

using E = APIEndPoint;
using codrel::HTTPMethod;

struct Wire {
    std::string path;
    HTTPMethod method = HTTPMethod::post;
};

Wire wire(const E::Location&) { return {"location/"}; }
Wire wire(const E::LocationCategories&) { return {"location/list/"}; }
Wire wire(const E::LocationAddress&) { return {"location/ip-addresses/"}; }
Wire wire(const E::LocationLastChange&) { return {"location/time-stamp-changed/"}; }
Wire wire(const E::LocationOptimal&) { return {"location/optimal/"}; }
Wire wire(const E::VPNServer&) { return {"server/"}; }
Wire wire(const E::ProxyServer&) { return {"server/xi/"}; }
Wire wire(const E::WireGuardServer&) { return {"server/"}; }
Wire wire(const E::Me&) { return {"me/"}; }
Wire wire(const E::Repo&) { return {"repo/"}; }
Wire wire(const E::DeviceAlive&) { return {"device/alive/"}; }
Wire wire(const E::DeviceToken&) { return {"device/token/"}; }
Wire wire(const E::Event&) { return {"event/"}; }
Wire wire(const E::EventComplete&) { return {"event/complete/"}; }
Wire wire(const E::AccountAuthenticationToken&) { return {"account/account-auth-token/"}; }
Wire wire(const E::CheckAvailability&) { return {"available/", HTTPMethod::get}; }

template <class Route>
std::optional<nlohmann::json> body(const Route&) {
    return std::nullopt;
}
template <class Route>
nlohmann::json serverBody(const Route& route) {
    return {{"region", route.region}, {"protocol", route.protocol}, {"type", route.type}};
}
std::optional<nlohmann::json> body(const E::VPNServer& route) { return serverBody(route); }
std::optional<nlohmann::json> body(const E::ProxyServer& route) { return serverBody(route); }
std::optional<nlohmann::json> body(const E::WireGuardServer& route) {
    auto members = serverBody(route);
    members["publicKey"] = route.publicKey;
    return members;
}
std::optional<nlohmann::json> body(const E::Repo& route) {
    return detail::withMetadata(nlohmann::json::object(), route.metadata);
}
std::optional<nlohmann::json> body(const E::DeviceToken& route) {
    return detail::withMetadata({{"token", route.deviceToken}}, route.metadata);
}
std::optional<nlohmann::json> body(const E::EventComplete& route) { return nlohmann::json{{"ids", route.ids}}; }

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
