/*
 * Carries out account requests by one pattern: check the input where there is a rule, ask the
 * backend client, then turn the answer into a success flag and at most one error. Sign-in, sign-up
 * and the code checks share signInCompletion, which stores the user and tells everyone concerned.
 * The storage is the only record of who is signed in; getters read it, and writes go through store
 * so that observers hear of them. Phone sign-in has a fixed order: sendCode must leave a token in
 * the validator before phoneSignIn can use it.
 */
#include "acctora/UserService.h"

#include <utility>

#include "bedrune/TextExtensions.h"
#include "parlon/LoginWithPhoneInput.h"
#include "platform/describe/Describe.h"

namespace acctora {

std::string_view rawValue(UserServiceCallback callback) {
    switch (callback) {
        case UserServiceCallback::obtainNewUser: return "obtainNewUser";
        case UserServiceCallback::invalidate: return "invalidate";
    }
    return {};
}

namespace {

// Callers may pass an empty completion; calling one directly would throw std::bad_function_call.
void complete(const UserService::Completion& completion, bool success, std::optional<platform::Error> error) {
    if (completion) completion(success, std::move(error));
}

platform::Error errorOf(AuthorizationError error) { return platform::Error::from(error); }

}  // namespace

std::shared_ptr<UserService> UserService::create(std::shared_ptr<parlon::AuthorizationAccess> authorizationAccess,
                                                 std::shared_ptr<parlon::UserRefresh> userRefresh,
                                                 std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler) {
    // The requests rely on weak_from_this, which is empty unless a shared_ptr owns the service;
    // every answer would then be handled as if the service were gone.
    return std::make_shared<UserService>(Private{}, std::move(authorizationAccess), std::move(userRefresh),
                                         std::move(networkErrorHandler));
}

// Only the storage and the phone token validator are created here. The network error handler may
// be null, and report then does nothing.
UserService::UserService(Private, std::shared_ptr<parlon::AuthorizationAccess> authorizationAccess,
                         std::shared_ptr<parlon::UserRefresh> userRefresh,
                         std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler)
    : userStorage_(std::make_shared<Storage>(std::string(kUserFileName))),
      authorizationAccess_(std::move(authorizationAccess)),
      userRefresh_(std::move(userRefresh)),
      phoneTokenValidator_(PhoneTokenValidator::create()),
      networkErrorHandler_(std::move(networkErrorHandler)) {}

std::optional<parlon::User> UserService::user() const {
    // There are two levels: whether the read gave anything, and whether what it gave holds a user.
    // Both kinds of absence become none, so callers cannot tell them apart.
    auto stored = userStorage_->read();
    if (!stored) return std::nullopt;
    return std::move(*stored);
}

bool UserService::isUserAvailiable() const { return user().has_value(); }

bool UserService::isConfirmed() const {
    const auto cached = user();
    // Only the value 1 counts as confirmed; a missing user or any other value does not.
    return cached && cached->confirm == 1;
}

std::string UserService::email() const {
    const auto cached = user();
    return cached ? cached->email : std::string();
}

std::string UserService::accountName() const {
    // The text needs a name of its own because the view below points into it. For "jane doe@host"
    // the view is "jane doe" and the result "Jane Doe"; without an "@" the whole text is used.
    const std::string address = email();
    // Splitting at "@" always gives at least one piece, the empty one for an empty text.
    return bedrune::capitalizedWords(std::string_view(address).substr(0, address.find('@')));
}

void UserService::update(const std::optional<parlon::User>& user) { store(user); }

void UserService::notify() {
    // Availability is read from the storage again for each observer, so one that changes the user
    // affects what the next is told.
    notifyObservers([this](UserServiceObserver& observer) { observer.userService(*this, isUserAvailiable()); });
}

void UserService::store(const std::optional<parlon::User>& user) {
    // The write must come first, since notify reads the storage back to say whether a user is
    // available.
    userStorage_->write(user);
    notify();
}

void UserService::report(const std::vector<platform::Error>& errors) const {
    if (!networkErrorHandler_) return;
    for (const auto& error : errors) networkErrorHandler_->report(error);
}

parlon::AccessCompletion<parlon::User> UserService::signInCompletion(AuthorizationRequestKind kind,
                                                                     SignInKind signInKind, Completion completion) {
    return [weakSelf = weak_from_this(), kind, signInKind,
            completion = std::move(completion)](parlon::NetworkEngineTypes::Result<parlon::User> result) {
        // The lock keeps the service alive to the end of this closure, even if an observer or
        // callback drops the last outside reference.
        const auto self = weakSelf.lock();
        if (!self) {
            // Nothing is stored or reported here. The caller learns the backend's outcome, but a
            // failure comes without an error, because the translation belongs to the service.
            complete(completion, result.has_value(), std::nullopt);
            return;
        }
        if (!result) {
            // The handler gets every backend error as it came, while the caller gets the single
            // one the validator chooses.
            self->report(result.error());
            complete(completion, false, self->validator_.error(result.error(), kind));
            return;
        }
        // Storing comes before the callbacks and the completion, so code run by either can already
        // read the new user.
        self->store(*result);
        if (signInKind == SignInKind::full) self->callback(UserServiceCallback::obtainNewUser);
        complete(completion, true, std::nullopt);
    };
}

void UserService::login(const std::string& email, const std::string& password, Completion completion) {
    // A refusal here completes before login returns, and no request is sent; callers must be ready
    // for the completion to run inside the call.
    if (auto invalid = validator_.validate(email, password)) {
        complete(completion, false, errorOf(*invalid));
        return;
    }
    authorizationAccess_->login(email, password,
                                signInCompletion(AuthorizationRequestKind::signIn, SignInKind::full, std::move(completion)));
}

void UserService::register_(const std::string& email, const std::string& password, Completion completion) {
    if (auto invalid = validator_.validate(email, password)) {
        complete(completion, false, errorOf(*invalid));
        return;
    }
    // The signUp kind makes a backend error named "email" read as emailTaken, where login would
    // give wrongEmail.
    authorizationAccess_->register_(
        email, password, signInCompletion(AuthorizationRequestKind::signUp, SignInKind::full, std::move(completion)));
}

void UserService::otpCheck(const std::string& code, Completion completion) {
    // Only short codes are stopped: 5 characters fail here, while 6 or more are left for the
    // backend to judge.
    if (bedrune::graphemeCount(code) < AuthorizationValidator::otpCodeCount) {
        complete(completion, false, errorOf(AuthorizationError::wrongCode));
        return;
    }
    authorizationAccess_->otpCheck(
        code, signInCompletion(AuthorizationRequestKind::codeCheck, SignInKind::full, std::move(completion)));
}

void UserService::otpRecover(const std::string& code, Completion completion) {
    // A recovery code has no minimum length here beyond not being empty.
    if (code.empty()) {
        complete(completion, false, errorOf(AuthorizationError::wrongCode));
        return;
    }
    // Recovery stores the user and tells the observers like a sign-in, but does not run the
    // obtainNewUser closures.
    authorizationAccess_->otpRecover(
        code, signInCompletion(AuthorizationRequestKind::codeCheck, SignInKind::withoutCallbacks, std::move(completion)));
}

void UserService::phoneSignIn(const std::string& code, Completion completion) {
    // The token is copied once, so a later replacement does not affect this request. Having none
    // also covers the case where no code was requested yet, and is answered as expired.
    const auto token = phoneTokenValidator_->token();
    if (!token) {
        complete(completion, false, errorOf(AuthorizationError::phoneCodeExpired));
        return;
    }
    // The completion is copied here and moved only below, because the outer closure needs its own
    // for the case of a released service. On that path signInCompletion would pass on the
    // backend's outcome instead.
    auto signedIn = signInCompletion(AuthorizationRequestKind::signIn, SignInKind::full, completion);
    authorizationAccess_->loginWithPhone(
        parlon::LoginWithPhoneInput{.token = *token, .code = code},
        [weakSelf = weak_from_this(), completion = std::move(completion),
         signedIn = std::move(signedIn)](parlon::NetworkEngineTypes::Result<parlon::User> result) {
            // A released service answers false either way.
            if (weakSelf.expired()) {
                complete(completion, false, std::nullopt);
                return;
            }
            signedIn(std::move(result));
        });
}

void UserService::sendCode(const std::string& phone, Completion completion) {
    authorizationAccess_->verifyPhoneNumber(
        phone, [weakSelf = weak_from_this(), completion = std::move(completion)](
                   parlon::NetworkEngineTypes::Result<parlon::PhoneVerificationResponse> result) {
            const auto self = weakSelf.lock();
            // The completion does not run on this path, so a caller that releases the service gets
            // no answer.
            if (!self) return;  // nobody is left to use the token
            if (!result) {
                self->report(result.error());
                complete(completion, false, self->validator_.error(result.error(), AuthorizationRequestKind::codeCheck));
                return;
            }
            // The token is in place before the completion runs, so a caller may start phoneSignIn
            // from inside it.
            self->phoneTokenValidator_->setToken(result->token, result->tokenTTL);
            complete(completion, true, std::nullopt);
        });
}

void UserService::resetPassword(const std::string& newPassword, Completion completion) {
    authorizationAccess_->resetPassword(
        newPassword, [weakSelf = weak_from_this(), completion = std::move(completion)](
                         parlon::NetworkEngineTypes::Result<codrel::MessageResponse> result) {
            if (result) {
                complete(completion, true, std::nullopt);
                return;
            }
            // Reporting needs the service but answering does not, so the caller gets the same
            // result either way.
            if (const auto self = weakSelf.lock()) self->report(result.error());
            // These errors are not translated: the first is passed on as it came, and an empty
            // list gives a failure without an error.
            std::optional<platform::Error> first;
            if (!result.error().empty()) first = result.error().front();
            complete(completion, false, std::move(first));
        });
}

void UserService::forgotPassword(const std::string& email, Completion completion) {
    if (auto invalid = validator_.validate(email)) {
        complete(completion, false, errorOf(*invalid));
        return;
    }
    authorizationAccess_->forgotPassword(
        email, [weakSelf = weak_from_this(), completion = std::move(completion)](
                   parlon::NetworkEngineTypes::Result<codrel::MessageResponse> result) {
            if (result) {
                complete(completion, true, std::nullopt);
                return;
            }
            const auto self = weakSelf.lock();
            if (!self) {
                complete(completion, false, std::nullopt);
                return;
            }
            // The signIn kind makes an error named "email" read as wrongEmail; the other kinds
            // would say the address is taken.
            complete(completion, false, self->validator_.error(result.error(), AuthorizationRequestKind::signIn));
        });
}

void UserService::provideUser(std::function<void(std::optional<parlon::User>)> completion) {
    // A cached user is returned at once, inside the call, and no request is made.
    if (auto cached = user()) {
        if (completion) completion(std::move(cached));
        return;
    }
    userRefresh_->me([weakSelf = weak_from_this(),
                      completion = std::move(completion)](parlon::NetworkEngineTypes::Result<parlon::User> result) {
        const auto self = weakSelf.lock();
        if (result) {
            if (self) self->store(*result);
            // The move must follow the store, which still reads the result.
            if (completion) completion(std::move(*result));
            return;
        }
        // No user was cached when the request began, but writing none also notifies the observers,
        // so they learn that the account is unavailable.
        if (self) self->store(std::nullopt);
        if (completion) completion(std::nullopt);
        if (!self) return;
        self->report(result.error());
        log("provide user: " + platform::describe(result.error()));
    });
}

void UserService::reloadUser(std::function<void(bool)> completion) {
    // Taken once, this flag decides when the completion runs: right away if a user was cached,
    // otherwise when the answer arrives. It also keeps the completion from running twice.
    const bool hadUser = isUserAvailiable();
    if (hadUser) {
        notify();
        if (completion) completion(true);
    }
    // The request goes out even when a cached user was already announced, so a successful answer
    // replaces that user and notifies the observers again.
    userRefresh_->me([weakSelf = weak_from_this(), hadUser,
                      completion = std::move(completion)](parlon::NetworkEngineTypes::Result<parlon::User> result) {
        const auto self = weakSelf.lock();
        if (result) {
            if (self) self->store(*result);
            if (!hadUser && completion) completion(true);
            return;
        }
        // A cached user stays, and the errors are not reported.
        if (!hadUser) {
            if (completion) completion(false);
            // Nothing is written on failure, so the observers have to be told directly; here they
            // hear after the completion, not before it.
            if (self) self->notify();
        }
        if (self) log("reload user: " + platform::describe(result.error()));
    });
}

void UserService::invalidate() {
    // The local user is cleared first, without waiting for the backend, so closures registered for
    // invalidate run after the clearing and after logout has been called.
    store(std::nullopt);
    authorizationAccess_->logout();
    callback(UserServiceCallback::invalidate);
}

}  // namespace acctora
