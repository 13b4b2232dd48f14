#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "facetta/AuthorizationFlow.h"

namespace acctora {
class UserService;
}
namespace facetta {
class UIAnalitycsManagement;
}

namespace tavrin {

class AlertShowing;

// Carries out the sign-in screens' requests against the account services: reports sign-in and
// sign-up results to analytics, confirms a password-reset mail, and answers each request exactly
// once with the error and the fields it blames. Sign-in, sign-up and reset answers arrive on the
// main queue; the code checks answer on the account services' thread.
class SignInRequestHandler : public facetta::AuthorizationTabViewControllerDelegate,
                             public bedrune::Loggable<SignInRequestHandler>,
                             public std::enable_shared_from_this<SignInRequestHandler> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "SignInRequestHandler";

    static std::shared_ptr<SignInRequestHandler> create(
        std::shared_ptr<acctora::UserService> userService,
        std::weak_ptr<facetta::UIAnalitycsManagement> analytics, std::weak_ptr<AlertShowing> alerts);
    SignInRequestHandler(Private, std::shared_ptr<acctora::UserService> userService,
                         std::weak_ptr<facetta::UIAnalitycsManagement> analytics,
                         std::weak_ptr<AlertShowing> alerts);

    void authorizationTabViewControllerDidRequest(facetta::AuthorizationTabViewController& controller,
                                                  const facetta::AuthorizationItemAction& action,
                                                  facetta::AuthorizationCompletion completion) override;

private:
    const std::shared_ptr<acctora::UserService> userService_;
    const std::weak_ptr<facetta::UIAnalitycsManagement> analytics_;
    const std::weak_ptr<AlertShowing> alerts_;
};

// What analytics hears of a failed sign-in or sign-up: the local text of an account refusal, or
// the error's domain and code. Never a server's message, which may echo the e-mail address.
std::string failureReasonText(const platform::Error& error);

}  // namespace tavrin
