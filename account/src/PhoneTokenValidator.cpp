/*
 * Holds one pending token and tells observers when it is replaced or, if a countdown scheduler is
 * set, when it runs out. Closures reach the validator through weak pointers, so neither a waiting
 * countdown nor a notification keeps it alive.
 */
#include "acctora/PhoneTokenValidator.h"

#include <utility>

namespace acctora {

std::shared_ptr<PhoneTokenValidator> PhoneTokenValidator::create() {
    return std::make_shared<PhoneTokenValidator>(Private{});
}

void PhoneTokenValidator::setToken(std::string token, double lifetime) {
    // The write precedes the notification, so an observer that calls token() is not given the
    // previous one.
    token_.set(std::move(token));
    std::weak_ptr<PhoneTokenValidator> weakSelf = weak_from_this();
    if (const auto scheduler = countdownScheduler_.get()) {
        scheduler->schedule(tessary::Schedule::once(lifetime), [weakSelf] {
            const auto self = weakSelf.lock();
            if (!self) return;
            self->token_.set(std::nullopt);
            self->observiationHandler_.notify([weakSelf](PhoneTokenValidatorObserver& observer) {
                if (const auto validator = weakSelf.lock()) observer.phoneTokenValidatorDidExpireToken(*validator);
            });
        });
    }
    observiationHandler_.notify([weakSelf](PhoneTokenValidatorObserver& observer) {
        if (const auto validator = weakSelf.lock()) observer.phoneTokenValidatorDidUpdateToken(*validator);
    });
}

}  // namespace acctora
