/*
 * Holds the authentication service and the user name for the account screen and opens account
 * management through that service.
 */
#include "facetta/AccountViewModel.h"

#include <utility>

#include "acctora/AccountAuthenticationService.h"
#include "facetta/Links.h"

namespace facetta {

// Passes the Private tag that the constructor asks for, and moves both arguments on instead of
// copying them.
std::shared_ptr<AccountViewModel> AccountViewModel::create(
    std::shared_ptr<acctora::AccountAuthenticationService> authenticationService, std::string username) {
    return std::make_shared<AccountViewModel>(Private{}, std::move(authenticationService),
                                              std::move(username));
}

AccountViewModel::AccountViewModel(
    Private, std::shared_ptr<acctora::AccountAuthenticationService> authenticationService,
    std::string username)
    : authenticationService_(std::move(authenticationService)), username_(std::move(username)) {}

void AccountViewModel::openManaging() {
    // The service pointer may be null, so it is tested before use.
    if (!authenticationService_ || !Links::accountLogin()) return;
    authenticationService_->manageAccount(Links::text(Links::Link::accountLogin));
}

}  // namespace facetta
