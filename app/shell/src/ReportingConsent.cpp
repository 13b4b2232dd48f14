#include "tavrin/ReportingConsent.h"

#include <string>

#include "facetta/ApplicationPreferences.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"

namespace tavrin {

std::unique_ptr<ReportingConsent> ReportingConsent::create(std::function<void(bool allowed)> apply) {
    apply(facetta::ApplicationPreferences().isOnboardingPresented());
    // The stored value is read again on each notice: a value of another kind counts as no consent,
    // exactly as the interface reads it.
    auto token = platform::UserDefaults::standard()->addObserver(
        std::string(rawValue(facetta::ApplicationPreferenceKey::onboardingPresented)),
        platform::DispatchQueue::main(),
        [apply](const auto&) { apply(facetta::ApplicationPreferences().isOnboardingPresented()); });
    return std::unique_ptr<ReportingConsent>(new ReportingConsent(std::move(token)));
}

}  // namespace tavrin
