/*
 * Stands in for the backend in account tests, so that a test decides when and how a request ends.
 * Requests with a typed completion go through take, which logs the call and then either runs the
 * completion with a scripted result or parks it, type-erased, under its operation name. The test
 * later calls answer with that name and the same result type to release it. Session validation has
 * a parallel path because its completion takes a plain bool. One mutex guards the four lists, and
 * completions run after it is released so that they may call the fake again.
 */
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bedrune/ObservationToken.h"
#include "codrel/MessageResponse.h"
#include "parlon/AccountAuthenticationAccess.h"
#include "parlon/AccountAuthenticationToken.h"
#include "parlon/AliveConfirming.h"
#include "parlon/AuthorizationAccess.h"
#include "parlon/DeviceTokenSetup.h"
#include "parlon/LoginWithPhoneInput.h"
#include "parlon/PhoneVerificationResponse.h"
#include "parlon/SessionAccess.h"
#include "parlon/UpdateAccess.h"
#include "parlon/UpdateInfo.h"
#include "parlon/User.h"
#include "parlon/UserRefresh.h"

namespace acctora::testing {

// The backend client's access interfaces as a script: every call is recorded with its
// arguments, and its completion is held until the test answers it (oldest first), or answered
// at once from a scripted answer. Answers run on the test's thread, outside the fake's lock.
class FakeAccountBackend : public parlon::AuthorizationAccess,
                           public parlon::UserRefresh,
                           public parlon::SessionAccess,
                           public parlon::AccountAuthenticationAccess,
                           public parlon::AliveConfirming,
                           public parlon::DeviceTokenSetup,
                           public parlon::UpdateAccess {
public:
    // Either a value or a list of errors. Tests pass a plain T for success and std::unexpected
    // with a vector of errors for failure.
    template <class T>
    using Result = parlon::NetworkEngineTypes::Result<T>;

    // Equality compares the operation and the arguments in order, so a test can compare a whole
    // call list at once.
    struct Call {
        std::string operation;
        std::vector<std::string> arguments;
        friend bool operator==(const Call&, const Call&) = default;
    };

    // Returns a copy taken under the lock, so the caller can walk it while further calls are being
    // recorded.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Takes no lock of its own: calls() locks mutex_, which is not recursive, and the names are
    // read from the copy it returns.
    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const auto& call : calls()) names.push_back(call.operation);
        return names;
    }

    // Answers the oldest held call of the operation; false when none is held.
    template <class T>
    bool answer(std::string_view operation, Result<T> result) {
        // The completion is moved out under the lock and run after it. A completion that starts
        // another request would otherwise lock mutex_ a second time on the same thread.
        std::any held;
        {
            std::lock_guard lock(mutex_);
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                // Held calls are appended, so the first match is the oldest. With login, me, login
                // held, answering "login" releases the first and leaves me, login.
                if (it->first != operation) continue;
                held = std::move(it->second);
                // Erasing invalidates the iterator, so the loop has to end right after it.
                pending_.erase(it);
                break;
            }
        }
        if (!held.has_value()) return false;
        // The cast needs the exact completion type that take stored. A T other than the
        // operation's own throws std::bad_any_cast, and by then the call has already left the
        // list.
        std::any_cast<parlon::AccessCompletion<T>&>(held)(std::move(result));
        return true;
    }
    // Counterpart of answer for validateSession. It returns false when nothing is held, and also
    // when the held function is empty.
    bool answerValidation(bool valid) {
        std::function<void(bool)> completion;
        {
            std::lock_guard lock(mutex_);
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->first != "validateSession") continue;
                completion = std::any_cast<std::function<void(bool)>>(std::move(it->second));
                pending_.erase(it);
                break;
            }
        }
        if (!completion) return false;
        completion(valid);
        return true;
    }

    // Later calls of the operation are answered at once with this.
    template <class T>
    void script(std::string operation, Result<T> result) {
        std::lock_guard lock(mutex_);
        // Stored as a Result<T>, which take casts back using the operation's own T; a different T
        // here makes that later call throw std::bad_any_cast. Calls already held are not touched
        // and still need answer.
        scripted_.emplace_back(std::move(operation), std::move(result));
    }

    // The pointers are weak, so reading them does not keep an observer alive; lock() tells whether
    // it still exists.
    std::vector<std::weak_ptr<parlon::NetworkEngineSessionObserver>> sessionObservers() const {
        std::lock_guard lock(mutex_);
        return sessionObservers_;
    }

    // --- AuthorizationAccess
    parlon::RequestId login(const std::string& email, const std::string& password,
                            parlon::AccessCompletion<parlon::User> completion) override {
        // T is deduced from the completion, here parlon::User. It is the type that answer and
        // script must name for this operation.
        return take("login", {email, password}, std::move(completion));
    }
    parlon::RequestId register_(const std::string& email, const std::string& password,
                                parlon::AccessCompletion<parlon::User> completion) override {
        // The recorded name has no trailing underscore, so tests answer "register".
        return take("register", {email, password}, std::move(completion));
    }
    std::optional<parlon::RequestId> resetPassword(
        const std::string& newPassword, parlon::AccessCompletion<codrel::MessageResponse> completion) override {
        return take("resetPassword", {newPassword}, std::move(completion));
    }
    parlon::RequestId forgotPassword(const std::string& email,
                                     parlon::AccessCompletion<codrel::MessageResponse> completion) override {
        return take("forgotPassword", {email}, std::move(completion));
    }
    parlon::RequestId otpCheck(const std::string& code, parlon::AccessCompletion<parlon::User> completion) override {
        return take("otpCheck", {code}, std::move(completion));
    }
    parlon::RequestId otpRecover(const std::string& code, parlon::AccessCompletion<parlon::User> completion) override {
        return take("otpRecover", {code}, std::move(completion));
    }
    // There is no completion to hold, so the call is recorded and cannot be answered.
    void logout() override { record("logout", {}); }
    parlon::RequestId verifyPhoneNumber(const std::string& phoneNumber,
                                        parlon::AccessCompletion<parlon::PhoneVerificationResponse> completion) override {
        return take("verifyPhoneNumber", {phoneNumber}, std::move(completion));
    }
    parlon::RequestId loginWithPhone(const parlon::LoginWithPhoneInput& input,
                                     parlon::AccessCompletion<parlon::User> completion) override {
        // The input is flattened to token first, then code, which is the order expected call lists
        // must use.
        return take("loginWithPhone", {input.token, input.code}, std::move(completion));
    }

    // --- UserRefresh
    parlon::RequestId me(parlon::AccessCompletion<parlon::User> completion) override {
        return take("me", {}, std::move(completion));
    }

    // --- SessionAccess
    void validateSession(std::function<void(bool)> completion) override {
        // Recording and parking share one lock, so a call seen in the log is already answerable.
        // Scripted answers are not consulted here; answerValidation is the way to complete it.
        std::lock_guard lock(mutex_);
        calls_.push_back({"validateSession", {}});
        pending_.emplace_back("validateSession", std::move(completion));
    }
    std::shared_ptr<bedrune::ObservationToken> addObserver(
        const std::shared_ptr<parlon::NetworkEngineSessionObserver>& observer) override {
        std::lock_guard lock(mutex_);
        sessionObservers_.push_back(observer);
        // The token's action does nothing, so giving up the token leaves the observer in
        // sessionObservers_.
        return std::make_shared<bedrune::ObservationToken>([] {});
    }
    void removeObserver(const std::shared_ptr<parlon::NetworkEngineSessionObserver>&) override {}

    // --- the others
    parlon::RequestId accountAuthenticationToken(
        parlon::AccessCompletion<parlon::AccountAuthenticationToken> completion) override {
        return take("accountAuthenticationToken", {}, std::move(completion));
    }
    void alive() override { record("alive", {}); }
    parlon::RequestId setupDeviceToken(const std::string& deviceToken,
                                       parlon::AccessCompletion<codrel::MessageResponse> completion) override {
        return take("setupDeviceToken", {deviceToken}, std::move(completion));
    }
    parlon::RequestId obtainUpdateLinks(parlon::AccessCompletion<parlon::UpdateInfo> completion) override {
        return take("obtainUpdateLinks", {}, std::move(completion));
    }
    // Held completions are not stored with their request id, so cancelling has no effect and the
    // call can still be answered.
    void cancel(parlon::RequestId) override {}

private:
    void record(std::string operation, std::vector<std::string> arguments) {
        std::lock_guard lock(mutex_);
        calls_.push_back({std::move(operation), std::move(arguments)});
    }

    // Shared path of the requests with a typed completion: log, look for a script, then park or
    // complete. A scripted completion runs before this returns, so the caller does not have its
    // request id yet at that moment.
    template <class T>
    parlon::RequestId take(std::string operation, std::vector<std::string> arguments,
                           parlon::AccessCompletion<T> completion) {
        std::optional<Result<T>> answerNow;
        {
            std::lock_guard lock(mutex_);
            // The name is copied here because the search below and pending_ still need it.
            calls_.push_back({operation, std::move(arguments)});
            for (const auto& [scriptedOperation, result] : scripted_) {
                // The search runs to the end, so the last script for an operation wins: after
                // scripting "me" with A and then B, calls get B. The result is copied, not used
                // up, and serves later calls too.
                if (scriptedOperation == operation) answerNow = std::any_cast<Result<T>>(result);
            }
            if (!answerNow) pending_.emplace_back(std::move(operation), std::move(completion));
        }
        if (answerNow) completion(std::move(*answerNow));
        return parlon::RequestId::next();
    }

    // Mutable because the const readers lock it as well.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    // Operation name and completion, oldest first. The std::any holds the exact function type,
    // which the answering side must name.
    std::vector<std::pair<std::string, std::any>> pending_;
    std::vector<std::pair<std::string, std::any>> scripted_;
    std::vector<std::weak_ptr<parlon::NetworkEngineSessionObserver>> sessionObservers_;
};

}  // namespace acctora::testing
