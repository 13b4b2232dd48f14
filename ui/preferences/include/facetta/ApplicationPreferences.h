#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "facetta/ApplicationScreenConditionable.h"
#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// The interface's own settings, whoever is signed in.
enum class ApplicationPreferenceKey { onboardingPresented, oldVersion, mainShown, updateSkippedVersion };

// The keys are their names. The skipped update is read by the program's own updater from this
// store, so its key is ours too.
constexpr std::string_view rawValue(ApplicationPreferenceKey key) {
    switch (key) {
        case ApplicationPreferenceKey::onboardingPresented:
            return "onboardingPresented";
        case ApplicationPreferenceKey::oldVersion:
            return "oldVersion";
        case ApplicationPreferenceKey::mainShown:
            return "mainShown";
        case ApplicationPreferenceKey::updateSkippedVersion:
            return "updateSkippedVersion";
    }
    return "mainShown";
}

}  // namespace facetta

template <>
struct platform::RawValues<facetta::ApplicationPreferenceKey> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "ApplicationPreferences.PreferenceKey";
    static constexpr std::array allCases{facetta::ApplicationPreferenceKey::onboardingPresented,
                                         facetta::ApplicationPreferenceKey::oldVersion,
                                         facetta::ApplicationPreferenceKey::mainShown,
                                         facetta::ApplicationPreferenceKey::updateSkippedVersion};
};

#include "tessary/PreferenceStorable.h"

namespace facetta {

// The interface's settings in the standard user defaults: every instance reads and writes the same
// values at once. A value of another kind reads as nothing stored.
class ApplicationPreferences : public tessary::PreferenceStorable<ApplicationPreferenceKey>,
                               public ApplicationScreenConditionable {
public:
    using PreferenceKey = ApplicationPreferenceKey;

    bool isOnboardingPresented() const;
    void setIsOnboardingPresented(bool value);
    std::optional<std::string> oldVersion() const;
    // None removes the key.
    void setOldVersion(const std::optional<std::string>& value);
    bool isMainShown() const;
    void setIsMainShown(bool value);
    bool isApplicationScreenShown() const override { return isMainShown(); }
    void setIsApplicationScreenShown(bool value) override { setIsMainShown(value); }
    std::string updateSkippedVersion() const;
    void setUpdateSkippedVersion(const std::string& value);
};

}  // namespace facetta
