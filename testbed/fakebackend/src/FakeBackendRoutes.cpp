/*
 * Maps a method and path to the name of the fixture that answers by default. The lookup brings the
 * request into key form with keyOf, then scans a constant table for a row equal in both method and
 * path. One path is decided by the body as well, and a request without a row gives an empty
 * optional instead of an error.
 */
#include <array>
#include <string_view>

#include "testbed/FakeBackend.h"

namespace testbed {

namespace {

// The views point at string literals, which live as long as the program, so the table can be
// constexpr.
struct Route {
    std::string_view method;
    std::string_view path;
    std::string_view fixture;
};

// Every route of the backend (and of the analytics host) at its full path, with the answer it
// gives by default.
constexpr std::array kRoutes = {
    Route{"POST", "/api/location/", "locations"},
    Route{"POST", "/api/location/list/", "location-catalogue"},
    Route{"POST", "/api/location/ip-addresses/", "location-addresses"},
    Route{"POST", "/api/location/time-stamp-changed/", "location-timestamp"},
    Route{"POST", "/api/location/optimal/", "optimal-location"},
    Route{"POST", "/api/server/", "vpn-server"},
    Route{"POST", "/api/server/xi/", "proxy-server"},
    Route{"POST", "/api/me/", "identity"},
    Route{"POST", "/api/repo/", "update-links"},
    Route{"POST", "/api/device/alive/", "message"},
    Route{"POST", "/api/device/token/", "message"},
    Route{"POST", "/api/event/", "events"},
    Route{"POST", "/api/event/complete/", "message"},
    Route{"POST", "/api/account/account-auth-token/", "account-auth-token"},
    Route{"GET", "/api/available/", "available"},
    Route{"GET", "/api/v2/default/", "defaults"},
    Route{"GET", "/api/v2/subscription/", "subscription"},
    Route{"GET", "/api/v2/user/", "account"},
    Route{"GET", "/api/v2/version/", "version"},
    Route{"POST", "/api/v2/credential/", "credential"},
    Route{"GET", "/api/v2/dns-guard/", "dns-guard"},
    Route{"POST", "/api/v2/config/", "configs"},
    Route{"POST", "/auth/login/", "identity"},
    Route{"POST", "/auth/register/", "identity"},
    Route{"POST", "/auth/logout/", "message"},
    Route{"POST", "/auth/refresh-token/", "identity"},
    Route{"POST", "/auth/reset-password/", "message"},
    Route{"POST", "/auth/forgot-password/", "message"},
    Route{"POST", "/auth/otp/", "identity"},
    Route{"POST", "/auth/otp-recovery/", "identity"},
    Route{"POST", "/auth/phone/", "phone-verification"},
    Route{"POST", "/auth/phone/auth/", "identity"},
    Route{"POST", "/v1/amplitude/", "analytics"},
};

}  // namespace

std::optional<std::string> FakeBackend::fixtureName(std::string_view method, std::string_view path,
                                                    const nlohmann::json& body) {
    // Rows are compared with what keyOf returns, not with the raw path, so a new row must be
    // spelled in that form to match.
    const auto [routeMethod, routePath] = keyOf(std::string(method), path);
    for (const auto& route : kRoutes) {
        if (route.method != routeMethod || route.path != routePath) continue;
        // The VPN and WireGuard server routes share their path; only the key tells them apart.
        if (route.path == "/api/server/" && body.is_object() && body.contains("publicKey")) {
            // The body must be an object that holds the key, whatever its value:
            // {"region":"de-fra"} alone goes on to "vpn-server", as does a null body.
            return "wireguard-server";
        }
        return std::string(route.fixture);
    }
    // The method counts too: a GET of /api/location/ ends here, because the table lists that path
    // for POST.
    return std::nullopt;
}

}  // namespace testbed
