/*
 * Swaps in a recording URL opener and puts the replaced one back on destruction.
 */
#include "facetta_testing/ScopedUrlOpener.h"

namespace facetta_testing {

ScopedUrlOpener::ScopedUrlOpener(platform::URLOpenResult result) {
    replaced_ = facetta::exchangeURLOpener(
        [state = state_, result](const std::string& address, platform::URLOpenCompletion completion) {
            {
                std::lock_guard lock(state->mutex);
                state->addresses.push_back(address);
            }
            // Called after the lock is released, so a completion may read addresses() or open
            // another address without deadlock.
            completion(result);
        });
}

ScopedUrlOpener::~ScopedUrlOpener() { facetta::exchangeURLOpener(std::move(replaced_)); }

std::vector<std::string> ScopedUrlOpener::addresses() const {
    std::lock_guard lock(state_->mutex);
    return state_->addresses;
}

}  // namespace facetta_testing
