/*
 * Typed accessors over keyed preference values: each getter and setter pair works on one
 * PreferenceKey, and the getters decide what an absent value means.
 */
#include "facetta/ApplicationPreferences.h"

namespace facetta {

bool ApplicationPreferences::isOnboardingPresented() const {
    // A flag that was never stored reads as false.
    return value<bool>(PreferenceKey::onboardingPresented).value_or(false);
}

void ApplicationPreferences::setIsOnboardingPresented(bool value) {
    setValue(PreferenceKey::onboardingPresented, std::optional(value));
}

std::optional<std::string> ApplicationPreferences::oldVersion() const {
    return value<std::string>(PreferenceKey::oldVersion);
}

// An empty optional is handed on as it is, without a substitute value.
void ApplicationPreferences::setOldVersion(const std::optional<std::string>& value) {
    setValue(PreferenceKey::oldVersion, value);
}

bool ApplicationPreferences::isMainShown() const {
    return value<bool>(PreferenceKey::mainShown).value_or(false);
}

void ApplicationPreferences::setIsMainShown(bool value) {
    setValue(PreferenceKey::mainShown, std::optional(value));
}

// An absent value reads as an empty string here, while oldVersion() keeps absence visible to its
// caller.
std::string ApplicationPreferences::updateSkippedVersion() const {
    return value<std::string>(PreferenceKey::updateSkippedVersion).value_or("");
}

void ApplicationPreferences::setUpdateSkippedVersion(const std::string& value) {
    setValue(PreferenceKey::updateSkippedVersion, std::optional(value));
}

}  // namespace facetta
