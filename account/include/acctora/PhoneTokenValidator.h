#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/Guarded.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/Observer.h"
#include "tessary/Scheduler.h"

namespace acctora {

class PhoneTokenValidator;

class PhoneTokenValidatorObserver : public virtual tessary::Observer {
public:
    virtual void phoneTokenValidatorDidExpireToken(PhoneTokenValidator& validator) = 0;
    virtual void phoneTokenValidatorDidUpdateToken(PhoneTokenValidator& validator) = 0;
};

// The token of a pending phone sign-in. It expires only through the optional countdown
// scheduler, which nothing fills: a token stays until the next one replaces it.
class PhoneTokenValidator : public std::enable_shared_from_this<PhoneTokenValidator> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<PhoneTokenValidator> create();
    explicit PhoneTokenValidator(Private) {}

    std::optional<std::string> token() const { return token_.get(); }
    // Replaces the token and tells every observer; with a countdown scheduler, the token is
    // cleared after `lifetime` seconds and the observers told it expired.
    void setToken(std::string token, double lifetime);

    tessary::ObserviationHandler<PhoneTokenValidatorObserver>& observiationHandler() { return observiationHandler_; }

    void setCountdownScheduler(std::shared_ptr<tessary::Scheduler> scheduler) {
        countdownScheduler_.set(std::move(scheduler));
    }

private:
    platform::Guarded<std::optional<std::string>> token_;
    platform::Guarded<std::shared_ptr<tessary::Scheduler>> countdownScheduler_;
    tessary::ObserviationHandler<PhoneTokenValidatorObserver> observiationHandler_;
};

}  // namespace acctora
