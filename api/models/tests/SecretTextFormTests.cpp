#include <ostream>
#include <string>

#include "parlon/AccountAuthenticationToken.h"
#include "parlon/Credential.h"
#include "parlon/IdentityResponse.h"
#include "parlon/LoginWithPhoneInput.h"
#include "parlon/PhoneVerificationResponse.h"
#include "parlon/ProxyServer.h"
#include "parlon/VPNServer.h"

namespace parlon {
namespace {

using std::to_string;

// A value that can be printed: streamed, or turned into text by a `to_string` that ordinary
// or argument-dependent lookup finds.
template <class T>
concept HasTextForm = requires(std::ostream& out, const T& value) {
    out << value;
}
|| requires(const T& value) { to_string(value); };

struct Printable {};
[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Printable&) { return out; }
struct Named {};
[[maybe_unused]] std::string to_string(const Named&) { return {}; }

// The check itself must see both forms, or the assertions below prove nothing.
static_assert(HasTextForm<Printable> && HasTextForm<Named> && HasTextForm<int>);

// Types that hold tokens, passwords or codes: adding a text form to one fails the build.
static_assert(!HasTextForm<IdentityResponse>);
static_assert(!HasTextForm<AccountAuthenticationToken>);
static_assert(!HasTextForm<Credential>);
static_assert(!HasTextForm<VPNServer>);
static_assert(!HasTextForm<ProxyServer>);
static_assert(!HasTextForm<LoginWithPhoneInput>);
static_assert(!HasTextForm<PhoneVerificationResponse>);

}  // namespace
}  // namespace parlon
