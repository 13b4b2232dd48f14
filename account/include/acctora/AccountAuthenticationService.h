#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "parlon/AccountAuthenticationAccess.h"
#include "parlon/AccountAuthenticationToken.h"
#include "platform/urlopener/URLOpener.h"

namespace acctora {

// Opens the account pages in the default browser, signed in by a one-time token in the address.
class AccountAuthenticationService : public bedrune::Loggable<AccountAuthenticationService>,
                                     public std::enable_shared_from_this<AccountAuthenticationService> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "AccountAuthenticationService";
    using Opener = std::function<void(const std::string& address, platform::URLOpenCompletion completion)>;

    static std::shared_ptr<AccountAuthenticationService> create(
        std::shared_ptr<parlon::AccountAuthenticationAccess> accountAuthenticationAccess, Opener opener = platform::openURL);

    AccountAuthenticationService(Private, std::shared_ptr<parlon::AccountAuthenticationAccess> accountAuthenticationAccess,
                                 Opener opener);

    // The token, or none (the failure is logged).
    void authenticate(std::function<void(std::optional<parlon::AccountAuthenticationToken>)> completion);

    // Opens the address with the token appended as one more, percent-encoded, path segment. The
    // address carries the token and is never logged; a token of "." or ".." would step up a
    // level and opens nothing.
    void manageAccount(const std::string& address);

    // The address with the token as one path segment, or none for "." and "..".
    static std::optional<std::string> addressWithToken(const std::string& address, std::string_view token);

private:
    const std::shared_ptr<parlon::AccountAuthenticationAccess> accountAuthenticationAccess_;
    const Opener opener_;
};

}  // namespace acctora
