#pragma once

#include <memory>
#include <string>

namespace acctora {
class AccountAuthenticationService;
}

namespace facetta {

// The signed-in user as the account block shows it, and the way to the account's web pages.
class AccountViewModel {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<AccountViewModel> create(
        std::shared_ptr<acctora::AccountAuthenticationService> authenticationService, std::string username);
    AccountViewModel(Private, std::shared_ptr<acctora::AccountAuthenticationService> authenticationService,
                     std::string username);

    const std::shared_ptr<acctora::AccountAuthenticationService>& authenticationService() const {
        return authenticationService_;
    }
    // The user's e-mail address.
    const std::string& username() const { return username_; }

    // Opens the account management page, signed in by a one-time token; an endpoint that forms no
    // address asks for no token.
    void openManaging();

private:
    const std::shared_ptr<acctora::AccountAuthenticationService> authenticationService_;
    const std::string username_;
};

}  // namespace facetta
