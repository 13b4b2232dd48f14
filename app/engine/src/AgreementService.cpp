/*
 * Finds out whether the privileged helper can be used and, if not, installs or replaces it.
 * `checkHelper` gets the helper's state asynchronously, moves to the global queue and either
 * answers true or passes the completion to `proceed`, which may ask the delegate before it changes
 * anything.
 */
#include "tavrin/AgreementService.h"

#include <optional>
#include <utility>

#include "bedrune/ComparisonResult.h"
#include "helper/HelperControls.h"
#include "platform/dispatch/DispatchQueue.h"

namespace tavrin {

std::shared_ptr<AgreementService> AgreementService::create(
    std::shared_ptr<helper::HelperStateControl> stateControl) {
    // Shared ownership matters: `checkHelper` relies on `weak_from_this`, which is empty for an
    // object no shared pointer holds.
    return std::make_shared<AgreementService>(Private{}, std::move(stateControl));
}

AgreementService::AgreementService(Private, std::shared_ptr<helper::HelperStateControl> stateControl)
    : stateControl_(std::move(stateControl)) {}

std::shared_ptr<AgreementServiceDelegate> AgreementService::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void AgreementService::setDelegate(std::weak_ptr<AgreementServiceDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void AgreementService::checkHelper(std::function<void(bool)> completion) {
    stateControl_->obtainHelperState([weak = weak_from_this(), completion = std::move(completion)](
                                         std::optional<bedrune::ComparisonResult> state) mutable {
        // The delegate's question may block until the user answers: never on the helper client's
        // callback thread, which would stall every other answer of the helper.
        platform::DispatchQueue::global()->async([weak, state, completion = std::move(completion)]() mutable {
            const auto self = weak.lock();
            // A pending check doesn't keep the service alive; once it is gone, the check ends
            // without calling the completion.
            if (!self) return;
            // An absent state counts as an install, and testing it first makes the dereference in
            // the switch valid.
            if (!state || *state == bedrune::ComparisonResult::orderedAscending) {
                self->proceed(Step::install, std::move(completion));
                return;
            }
            switch (*state) {
                case bedrune::ComparisonResult::orderedSame:
                    completion(true);
                    return;
                case bedrune::ComparisonResult::orderedDescending:
                    self->proceed(Step::replace, std::move(completion));
                    return;
                case bedrune::ComparisonResult::orderedAscending:
                    return;
            }
        });
    });
}

void AgreementService::proceed(Step step, std::function<void(bool)> completion) {
    if (!stateControl_->hasPermissions()) {
        // The question is asked only without permissions, and without a delegate the step goes
        // ahead. `delegate()` has released the mutex by now, so the answer may take its time
        // without blocking `setDelegate`.
        if (const auto asked = delegate(); asked && !asked->agreementServiceShouldInstallHelper(*this)) {
            completion(false);
            return;
        }
    }
    if (step == Step::install) {
        stateControl_->install(std::move(completion));
        return;
    }
    // Replacing is removal followed by installation; a failed removal answers false and installs
    // nothing. The lambda holds the control itself, so the second half doesn't depend on this
    // service still existing.
    stateControl_->uninstall(
        [control = stateControl_, completion = std::move(completion)](bool removed) mutable {
            if (!removed) {
                completion(false);
                return;
            }
            control->install(std::move(completion));
        });
}

}  // namespace tavrin
