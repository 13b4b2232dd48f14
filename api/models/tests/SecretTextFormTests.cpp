#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bedrune/Logger.h"
#include "parlon/APIEndPoint.h"
#include "parlon/APIv2Endpoint.h"
#include "parlon/AccountAuthenticationToken.h"
#include "parlon/AuthorizationEndPoint.h"
#include "parlon/Credential.h"
#include "parlon/IdentityResponse.h"
#include "parlon/LoginWithPhoneInput.h"
#include "parlon/PhoneVerificationResponse.h"
#include "parlon/ProxyServer.h"
#include "parlon/VPNServer.h"
#include "platform/describe/Describe.h"

namespace parlon {
namespace {

using std::to_string;

// A value that can reach a log line or any other text: streamed, turned into text by a
// `to_string` that ordinary or argument-dependent lookup finds, described (a `description` or
// `debugDescription`, member or free, which is what the logger and every Loggable print), or
// converted to a text on its own.
template <class T>
concept HasTextForm = requires(std::ostream& out, const T& value) {
    out << value;
}
|| requires(const T& value) { to_string(value); }
|| requires(const T& value) { value.debugDescription(); }
|| requires(const T& value) { debugDescription(value); }
|| platform::Describable<T> || std::convertible_to<const T&, std::string_view> ||
    std::convertible_to<const T&, std::string>;

// One type per road into a text, each of which the check must see.
struct Streamed {};
[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Streamed&) { return out; }
struct Named {};
[[maybe_unused]] std::string to_string(const Named&) { return {}; }
struct Described {
    std::string description() const { return {}; }
};
struct FreelyDescribed {};
[[maybe_unused]] std::string description(const FreelyDescribed&) { return {}; }
struct DebugDescribed {
    std::string debugDescription() const { return {}; }
};
struct Converted {
    operator std::string() const { return {}; }
};
struct Viewed {
    operator std::string_view() const { return {}; }
};
struct Silent {};

static_assert(HasTextForm<Streamed> && HasTextForm<Named> && HasTextForm<Described> &&
              HasTextForm<FreelyDescribed> && HasTextForm<DebugDescribed> && HasTextForm<Converted> &&
              HasTextForm<Viewed> && HasTextForm<int>);
static_assert(!HasTextForm<Silent>);
// What the log takes: the check above must cover it.
template <class T>
concept Logged = requires(const T& value) {
    bedrune::Logger::log(value);
};
static_assert(Logged<Described> && Logged<FreelyDescribed> && !Logged<Silent>);

// Answers that hold tokens, passwords or codes: a text form on any of them fails the build.
static_assert(!HasTextForm<IdentityResponse>);
static_assert(!HasTextForm<AccountAuthenticationToken>);
static_assert(!HasTextForm<Credential>);
static_assert(!HasTextForm<VPNServer>);
static_assert(!HasTextForm<ProxyServer>);
static_assert(!HasTextForm<LoginWithPhoneInput>);
static_assert(!HasTextForm<PhoneVerificationResponse>);

// Route values carry access, refresh, reset and one-time-code tokens, and passwords.
template <class Route>
constexpr bool everyCaseIsSilent() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return (!HasTextForm<std::variant_alternative_t<I, typename Route::Case>> && ...);
    }
    (std::make_index_sequence<std::variant_size_v<typename Route::Case>>());
}
static_assert(!HasTextForm<APIEndPoint> && everyCaseIsSilent<APIEndPoint>());
static_assert(!HasTextForm<APIv2Endpoint> && everyCaseIsSilent<APIv2Endpoint>());
static_assert(!HasTextForm<AuthorizationEndPoint> && everyCaseIsSilent<AuthorizationEndPoint>());
static_assert(!HasTextForm<AuthorizationEndPoint::Case>);

}  // namespace
}  // namespace parlon
