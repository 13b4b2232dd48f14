#pragma once

#include <string_view>

namespace bedrune {

// The keychain's accessibility constants, kept as the text of the "accessible" attribute. The
// Secret Service has no such notion (its collection's lock governs access), so they only
// record what the caller asked for.
inline constexpr std::string_view kSecAttrAccessibleAlways = "dk";
inline constexpr std::string_view kSecAttrAccessibleAlwaysThisDeviceOnly = "dku";
inline constexpr std::string_view kSecAttrAccessibleWhenUnlocked = "ak";
inline constexpr std::string_view kSecAttrAccessibleWhenUnlockedThisDeviceOnly = "aku";
inline constexpr std::string_view kSecAttrAccessibleAfterFirstUnlock = "ck";
inline constexpr std::string_view kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly = "cku";

// When a keychain item may be read; every case carries whether it stays on this device.
class Accessibility {
public:
    enum class Kind { always, unlocked, afterFirstUnlock };

    static constexpr Accessibility always(bool thisDeviceOnly) { return {Kind::always, thisDeviceOnly}; }
    static constexpr Accessibility unlocked(bool thisDeviceOnly) { return {Kind::unlocked, thisDeviceOnly}; }
    static constexpr Accessibility afterFirstUnlock(bool thisDeviceOnly) {
        return {Kind::afterFirstUnlock, thisDeviceOnly};
    }

    constexpr Kind kind() const { return kind_; }
    constexpr bool thisDeviceOnly() const { return thisDeviceOnly_; }

    // The keychain constant of this case.
    constexpr std::string_view constant() const {
        switch (kind_) {
            case Kind::always:
                return thisDeviceOnly_ ? kSecAttrAccessibleAlwaysThisDeviceOnly : kSecAttrAccessibleAlways;
            case Kind::unlocked:
                return thisDeviceOnly_ ? kSecAttrAccessibleWhenUnlockedThisDeviceOnly
                                       : kSecAttrAccessibleWhenUnlocked;
            case Kind::afterFirstUnlock:
                return thisDeviceOnly_ ? kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly
                                       : kSecAttrAccessibleAfterFirstUnlock;
        }
        return kSecAttrAccessibleWhenUnlocked;
    }

    friend constexpr bool operator==(Accessibility, Accessibility) = default;

private:
    constexpr Accessibility(Kind kind, bool thisDeviceOnly) : kind_(kind), thisDeviceOnly_(thisDeviceOnly) {}

    Kind kind_;
    bool thisDeviceOnly_;
};

}  // namespace bedrune
