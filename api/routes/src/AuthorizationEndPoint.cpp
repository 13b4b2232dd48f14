/*
 * Describes authorization requests as path, headers and JSON body. Each accessor visits the stored
 * route and lets overload resolution choose the free function for its type. Paths and bodies need
 * an overload per route, while headers fall back to a template that gives none. ResetPassword is
 * built through make, because its token becomes part of the path.
 */
#include "parlon/AuthorizationEndPoint.h"

#include "RouteParts.h"
#include "codrel/CodrelError.h"
#include "platform/urlsession/PercentEncoding.h"

namespace parlon {

namespace {

using Auth = AuthorizationEndPoint;
using codrel::TextDictionary;
using nlohmann::json;

std::string path(const Auth::Login&) { return "login/"; }
std::string path(const Auth::Register&) { return "register/"; }
std::string path(const Auth::Logout&) { return "logout/"; }
std::string path(const Auth::RefreshToken&) { return "refresh-token/"; }
// The token is caller input placed in the path, so it is encoded with the path segment set first.
// No slash follows it, unlike the fixed paths.
std::string path(const Auth::ResetPassword& route) {
    return "reset-password/" + platform::percentEncoded(route.resetToken(), platform::kPathSegmentAllowed);
}
std::string path(const Auth::ForgotPassword&) { return "forgot-password/"; }
std::string path(const Auth::OtpCheck&) { return "otp/"; }
std::string path(const Auth::OtpRecover&) { return "otp-recovery/"; }
std::string path(const Auth::VerifyPhoneNumber&) { return "phone/"; }
std::string path(const Auth::LoginWithPhone&) { return "phone/auth/"; }

// Fallback for routes without a token header. A new route that needs one must get its own
// overload, since forgetting it still compiles and sends no header.
template <class Route>
std::optional<TextDictionary> headers(const Route&) {
    return std::nullopt;
}
std::optional<TextDictionary> headers(const Auth::Logout& route) {
    return detail::bearerHeader(route.accessToken);
}
// The bearer here is the refresh token itself, not an access token.
std::optional<TextDictionary> headers(const Auth::RefreshToken& route) {
    return detail::bearerHeader(route.refreshToken);
}
std::optional<TextDictionary> headers(const Auth::OtpCheck& route) { return detail::bearerHeader(route.token); }
std::optional<TextDictionary> headers(const Auth::OtpRecover& route) {
    return detail::bearerHeader(route.token);
}

// Metadata is merged last, so an entry named "email" or "password" would replace the route's own
// value.
template <class Route>
json credentials(const Route& route) {
    return detail::withMetadata({{"email", route.email}, {"password", route.password}}, route.metadata);
}
template <class Route>
json code(const Route& route) {
    return detail::withMetadata({{"code", route.code}}, route.metadata);
}

std::optional<json> body(const Auth::Login& route) { return credentials(route); }
std::optional<json> body(const Auth::Register& route) { return credentials(route); }
std::optional<json> body(const Auth::Logout&) { return std::nullopt; }
// Starting from an empty object makes the body {} when there is no metadata, where a default json
// value would be null.
std::optional<json> body(const Auth::RefreshToken& route) {
    return detail::withMetadata(json::object(), route.metadata);
}
std::optional<json> body(const Auth::ResetPassword& route) { return json{{"password", route.password()}}; }
std::optional<json> body(const Auth::ForgotPassword& route) { return json{{"email", route.email}}; }
std::optional<json> body(const Auth::OtpCheck& route) { return code(route); }
std::optional<json> body(const Auth::OtpRecover& route) { return code(route); }
std::optional<json> body(const Auth::VerifyPhoneNumber& route) { return json{{"phone", route.phone}}; }
// The token travels in the body here, so this route uses the fallback without headers.
std::optional<json> body(const Auth::LoginWithPhone& route) {
    return detail::withMetadata({{"token", route.input.token}, {"code", route.input.code}}, route.metadata);
}

}  // namespace

// Dots are legal in a path segment and are not a matter for escaping, so a token of ".." would
// make "reset-password/.." and could resolve to the parent path. Just these two whole tokens are
// refused; "..a" passes.
std::expected<AuthorizationEndPoint::ResetPassword, platform::Error>
AuthorizationEndPoint::ResetPassword::make(std::string resetToken, std::string password) {
    if (resetToken == "." || resetToken == "..")
        return std::unexpected(codrel::CodrelError::malformedURL().error());
    return ResetPassword(std::move(resetToken), std::move(password));
}

// The parlon:: qualifier is needed: inside the member, plain path would find the member itself and
// hide the free overloads.
std::optional<std::string> AuthorizationEndPoint::path() const {
    return std::visit([](const auto& route) { return parlon::path(route); }, value_);
}

std::optional<codrel::TextDictionary> AuthorizationEndPoint::headers() const {
    return std::visit([](const auto& route) { return parlon::headers(route); }, value_);
}

std::optional<nlohmann::json> AuthorizationEndPoint::bodyParameters() const {
    return std::visit([](const auto& route) { return body(route); }, value_);
}

}  // namespace parlon
