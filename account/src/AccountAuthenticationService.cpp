/*
 * Fetches a one-time account token from the backend, joins it to a page address and hands the
 * result to the opener. manageAccount drives the path: authenticate reduces the backend's answer
 * to an optional token, addressWithToken builds the address, and the opener given at construction
 * receives it. Nothing opens when the token request fails, when the service is gone before the
 * answer, or when the token cannot be a path segment.
 */
#include "acctora/AccountAuthenticationService.h"

#include <utility>

#include "platform/describe/Describe.h"
#include "platform/urlsession/PercentEncoding.h"

namespace acctora {

std::shared_ptr<AccountAuthenticationService> AccountAuthenticationService::create(
    std::shared_ptr<parlon::AccountAuthenticationAccess> accountAuthenticationAccess, Opener opener) {
    // Shared ownership is required: on an object no shared_ptr owns, weak_from_this gives an empty
    // pointer and manageAccount would drop each answer.
    return std::make_shared<AccountAuthenticationService>(Private{}, std::move(accountAuthenticationAccess),
                                                          std::move(opener));
}

AccountAuthenticationService::AccountAuthenticationService(
    Private, std::shared_ptr<parlon::AccountAuthenticationAccess> accountAuthenticationAccess, Opener opener)
    : accountAuthenticationAccess_(std::move(accountAuthenticationAccess)), opener_(std::move(opener)) {}

void AccountAuthenticationService::authenticate(
    std::function<void(std::optional<parlon::AccountAuthenticationToken>)> completion) {
    // The closure holds the completion but not the service, so the caller is answered even after
    // the service is released.
    accountAuthenticationAccess_->accountAuthenticationToken(
        [completion = std::move(completion)](
            parlon::NetworkEngineTypes::Result<parlon::AccountAuthenticationToken> result) {
            if (!result) {
                log(platform::describe(result.error()));
                if (completion) completion(std::nullopt);
                return;
            }
            if (completion) completion(std::move(*result));
        });
}

std::optional<std::string> AccountAuthenticationService::addressWithToken(const std::string& address,
                                                                          std::string_view token) {
    // Encoded or not, a browser resolves these as steps up the path.
    if (token == "." || token == "..") return std::nullopt;
    std::string opened = address;
    // A slash is added only where one is missing: "/account" and "/account/" with the token "t1"
    // both give "/account/t1", and an empty address gives "/t1".
    if (opened.empty() || opened.back() != '/') opened.push_back('/');
    opened += platform::percentEncoded(token, platform::kPathSegmentAllowed);
    return opened;
}

void AccountAuthenticationService::manageAccount(const std::string& address) {
    authenticate([weakSelf = weak_from_this(), address](std::optional<parlon::AccountAuthenticationToken> token) {
        const auto self = weakSelf.lock();
        if (!self || !token) return;
        const auto opened = addressWithToken(address, token->token);
        if (!opened) {
            log("The account token is not a path segment; nothing opened");
            return;
        }
        self->opener_(*opened, [](platform::URLOpenResult result) {
            if (!result) {
                log("Cannot open the account page: " + result.error().description());
            } else if (*result != 0) {
                // Here the opener did start, but its exit status was not zero. Like the message
                // above, this one leaves out the address, because it holds the token.
                log("Cannot open the account page: xdg-open ended with status " + std::to_string(*result));
            }
        });
    });
}

}  // namespace acctora
