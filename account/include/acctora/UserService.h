#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "acctora/AuthorizationValidator.h"
#include "acctora/PhoneTokenValidator.h"
#include "bedrune/Callbackable.h"
#include "bedrune/Loggable.h"
#include "bedrune/Observable.h"
#include "parlon/AuthorizationAccess.h"
#include "parlon/User.h"
#include "parlon/UserRefresh.h"
#include "platform/base/RawValueEnumeration.h"
#include "tessary/NetworkErrorHandler.h"
#include "tessary/SecuredApplicationSupportStorage.h"

namespace acctora {

class UserService;

class UserServiceObserver {
public:
    virtual ~UserServiceObserver() = default;
    // Whether a user is cached at the moment of the call.
    virtual void userService(UserService& service, bool didChangeAvailability) = 0;
};

// The events other parts register closures for.
enum class UserServiceCallback { obtainNewUser, invalidate };

std::string_view rawValue(UserServiceCallback callback);

}  // namespace acctora

template <>
struct platform::RawValues<acctora::UserServiceCallback> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "Callback";
    static constexpr std::array allCases{acctora::UserServiceCallback::obtainNewUser,
                                         acctora::UserServiceCallback::invalidate};
};

namespace acctora {

// The account facade: sign-in, sign-up, one-time codes, password reset, phone sign-in and
// sign-out over the backend client, the signed-in user in its encrypted file, availability
// observers and the closures registered for a new user and for sign-out.
//
// It keeps no copy of the user: every getter asks the storage. Answers arrive on the backend
// client's thread, where the storage write, the observers, the callbacks and the completion run
// in that order. A pending request holds the service weakly; once the service is gone only the
// completion runs (see each operation).
class UserService : public bedrune::Loggable<UserService>,
                    public bedrune::Observable<UserServiceObserver>,
                    public bedrune::Callbackable<UserServiceCallback>,
                    public std::enable_shared_from_this<UserService> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "UserService";
    // A file name users' caches are found under: it never changes.
    static constexpr std::string_view kUserFileName = "4B748AFD-37DF-4238-B25F-10C22991BD5F";

    using Callback = UserServiceCallback;
    using Storage = tessary::SecuredApplicationSupportStorage<std::optional<parlon::User>>;
    // True exactly on success, and then without an error.
    using Completion = std::function<void(bool, std::optional<platform::Error>)>;

    // Performs no I/O.
    static std::shared_ptr<UserService> create(std::shared_ptr<parlon::AuthorizationAccess> authorizationAccess,
                                               std::shared_ptr<parlon::UserRefresh> userRefresh,
                                               std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler);

    UserService(Private, std::shared_ptr<parlon::AuthorizationAccess> authorizationAccess,
                std::shared_ptr<parlon::UserRefresh> userRefresh,
                std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler);

    std::optional<parlon::User> user() const;
    bool isUserAvailiable() const;
    bool isConfirmed() const;
    std::string email() const;
    // The part of the e-mail before "@", each blank-separated word capitalised.
    std::string accountName() const;

    // Stores the user (none clears it) and tells the observers.
    void update(const std::optional<parlon::User>& user);
    void notify();

    void login(const std::string& email, const std::string& password, Completion completion);
    void register_(const std::string& email, const std::string& password, Completion completion);
    void otpCheck(const std::string& code, Completion completion);
    void otpRecover(const std::string& code, Completion completion);
    void resetPassword(const std::string& newPassword, Completion completion);
    void forgotPassword(const std::string& email, Completion completion);
    void sendCode(const std::string& phone, Completion completion);
    void phoneSignIn(const std::string& code, Completion completion);
    void provideUser(std::function<void(std::optional<parlon::User>)> completion);
    void reloadUser(std::function<void(bool)> completion = nullptr);
    // Signs out locally and at the backend.
    void invalidate();

    const AuthorizationValidator& validator() const { return validator_; }
    PhoneTokenValidator& phoneTokenValidator() const { return *phoneTokenValidator_; }

private:
    enum class SignInKind { full, withoutCallbacks };
    parlon::AccessCompletion<parlon::User> signInCompletion(AuthorizationRequestKind kind, SignInKind signInKind,
                                                            Completion completion);
    void store(const std::optional<parlon::User>& user);
    void report(const std::vector<platform::Error>& errors) const;

    const std::shared_ptr<Storage> userStorage_;
    const std::shared_ptr<parlon::AuthorizationAccess> authorizationAccess_;
    const std::shared_ptr<parlon::UserRefresh> userRefresh_;
    const AuthorizationValidator validator_{};
    const std::shared_ptr<PhoneTokenValidator> phoneTokenValidator_;
    const std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler_;
};

}  // namespace acctora
