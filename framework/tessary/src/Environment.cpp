/*
 * Gives out the application's name and one process-wide state. Readers receive a copy made under
 * the mutex, so a later updateState() does not change it.
 */
#include "tessary/Environment.h"

#include <mutex>

#include "bedrune/BundleProperties.h"

namespace tessary {

namespace {

std::mutex stateMutex;
ApplicationState state;  // guarded by stateMutex

}  // namespace

std::string Environment::applicationName() { return bedrune::applicationName(); }

ApplicationState Environment::applicationState() {
    std::lock_guard lock(stateMutex);
    return state;
}

void Environment::updateState(SessionState sessionState) {
    std::lock_guard lock(stateMutex);
    state.sessionState = sessionState;
}

}  // namespace tessary
