// The typed settings over the module's dictionary: their defaults and the rule each write follows.

#include <cmath>

#include "bedrune/JSONCoding.h"
#include "settora/Settora.h"

namespace settora {

using platform::DefaultsValue;
using Change = detail::SettingChange;

namespace {

// Null stands for two cases, nothing stored and a value of another kind, so callers treat both as
// absent. The pointer leads into the stored value and is good only while that value stays in
// place.
template <class T>
const T* storedAs(const DefaultsValue* stored) {
    return stored == nullptr ? nullptr : stored->getIf<T>();
}

// Rule A: write and note when nothing readable is stored or the stored value differs.
template <class T>
Change storeWhenDifferent(const DefaultsValue* stored, const T& value) {
    // A value of another kind gives null here and is replaced: with the text "no" stored under a
    // Boolean key, setting true stores true.
    const T* current = storedAs<T>(stored);
    // A NaN never equals itself, so it always counts as different.
    if (current != nullptr && *current == value) return Change::nothing();
    return Change::store(DefaultsValue(value));
}

// Empty when nothing is stored, when the value is not bytes, or when the bytes do not decode.
std::optional<AdblockStatus> decodedAdblockStatus(const DefaultsValue* stored) {
    const auto* data = storedAs<DefaultsValue::Bytes>(stored);
    if (data == nullptr) return std::nullopt;
    return bedrune::fromJSONData<AdblockStatus>(*data);
}

}  // namespace

// An absent key and a value of the wrong kind both come back empty, which lets each getter supply
// its default with a single value_or. The stored value itself is left as it is.
template <class T>
std::optional<T> Settora::readAs(PreferenceKey key) const {
    auto stored = read(key);
    if (!stored) return std::nullopt;
    // The pointer leads into the local copy made by read, so the value is copied out before that
    // copy goes away.
    if (const T* typed = stored->getIf<T>()) return *typed;
    return std::nullopt;
}

// Follows rule A, so the default plays no part: setShouldPassLAN(false) on a fresh user stores
// false and notes it, though the getter returned false before as well.
void Settora::setBool(PreferenceKey key, bool value) {
    write(key, [value](const DefaultsValue* stored) { return storeWhenDifferent(stored, value); });
}

// A given text follows rule A either way; noneRemoves matters only for none. The protocol in use
// and the autoconnect location pass false and keep their text, while the autoconnect protocol and
// both WiFi rules pass true and lose it.
void Settora::setOptionalText(PreferenceKey key, const std::optional<std::string>& value, bool noneRemoves) {
    if (!value) {
        if (!noneRemoves) return;  // rule B: none keeps what is stored
        // Rule C: none removes a stored text and notes it; with no text stored nothing happens.
        write(key, [](const DefaultsValue* stored) {
            return storedAs<std::string>(stored) != nullptr ? Change::remove() : Change::nothing();
        });
        return;
    }
    // Capturing by reference is enough, because write runs the lambda before it returns.
    write(key, [&value](const DefaultsValue* stored) { return storeWhenDifferent(stored, *value); });
}

// Rule D: false on a user who never chose leaves the key absent.
bool Settora::shouldShowNotifications() const {
    return readAs<bool>(PreferenceKey::shouldShowNotifications).value_or(false);
}
void Settora::setShouldShowNotifications(bool value) {
    write(PreferenceKey::shouldShowNotifications, [value](const DefaultsValue* stored) {
        // Tests for the key itself, not for a readable Boolean. With nothing stored, false is
        // skipped and true is stored; with true stored, false is stored and noted; a value of
        // another kind is overwritten even by false.
        if (stored == nullptr && !value) return Change::nothing();
        return storeWhenDifferent(stored, value);
    });
}

// Rule E: outside the user's dictionary, written at once every time, noted only when it changes.
bool Settora::shouldLaunchOnStartup() const { return defaults_->get<bool>(kLaunchOnStartupKey).value_or(false); }
// Bypasses write, because the value is not part of the dictionary that queueSaveLocked saves. The
// key carries no user identifier, so the setting is shared by all users, and the save happens on
// the calling thread.
void Settora::setShouldLaunchOnStartup(bool value) {
    bool notifyNow = false;
    {
        // Held across reading the old value and saving the new one, so that of two threads setting
        // the same new value through this module only one sees a change.
        std::lock_guard lock(mutex_);
        const auto before = defaults_->get<bool>(kLaunchOnStartupKey);
        if (auto saved = defaults_->set(kLaunchOnStartupKey, value); !saved) {
            log("could not save " + std::string(kLaunchOnStartupKey) + ": " + saved.error().description());
        }
        // An absent value is an empty optional, which equals neither true nor false, so the very
        // first false also counts as a change.
        if (before == value) return;
        if (isUpdating_) {
            updatedKeys_.push_back(PreferenceKey::shouldLaunchOnStartup);
        } else {
            notifyNow = true;
        }
    }
    // The lock is released by now, so an observer may read settings from inside the notice.
    if (notifyNow) notify({PreferenceKey::shouldLaunchOnStartup});
}

bool Settora::autoenableKillSwitch() const { return readAs<bool>(PreferenceKey::autoenableKillSwitch).value_or(false); }
void Settora::setAutoenableKillSwitch(bool value) { setBool(PreferenceKey::autoenableKillSwitch, value); }

bool Settora::shouldPassLAN() const { return readAs<bool>(PreferenceKey::shouldPassLAN).value_or(false); }
void Settora::setShouldPassLAN(bool value) { setBool(PreferenceKey::shouldPassLAN, value); }

std::optional<std::string> Settora::connectionProtocolString() const {
    return readAs<std::string>(PreferenceKey::vpnProtocol);
}
// Passing none does nothing here: once a protocol is stored, it can be replaced by another text
// but not cleared.
void Settora::setConnectionProtocolString(const std::optional<std::string>& value) {
    setOptionalText(PreferenceKey::vpnProtocol, value, false);
}

std::string Settora::currentLocation() const {
    return readAs<std::string>(PreferenceKey::currentLocation).value_or(std::string());
}
// Takes a plain text with no form for none, so this setter can replace the location but never
// removes its key.
void Settora::setCurrentLocation(const std::string& value) {
    write(PreferenceKey::currentLocation, [&value](const DefaultsValue* stored) { return storeWhenDifferent(stored, value); });
}

bool Settora::isAutoconnectEnabled() const { return readAs<bool>(PreferenceKey::isAutoconnectEnabled).value_or(false); }
void Settora::setIsAutoconnectEnabled(bool value) { setBool(PreferenceKey::isAutoconnectEnabled, value); }

std::optional<std::string> Settora::autoconnectLocation() const {
    return readAs<std::string>(PreferenceKey::autoconnectLocation);
}
void Settora::setAutoconnectLocation(const std::optional<std::string>& value) {
    setOptionalText(PreferenceKey::autoconnectLocation, value, false);
}

std::optional<std::string> Settora::autoconnectProtocolString() const {
    return readAs<std::string>(PreferenceKey::autoconnectProtocol);
}
void Settora::setAutoconnectProtocolString(const std::optional<std::string>& value) {
    setOptionalText(PreferenceKey::autoconnectProtocol, value, true);
}

bool Settora::autoconnectToOptimal() const { return readAs<bool>(PreferenceKey::autoconnectToOptimal).value_or(false); }
void Settora::setAutoconnectToOptimal(bool value) { setBool(PreferenceKey::autoconnectToOptimal, value); }

double Settora::lastLocationChange() const { return readAs<double>(PreferenceKey::lastLocationChange).value_or(0.0); }
// The comparison is exact: 5.0 over a stored 5.0 is skipped, while 5.1 is stored and noted.
// Setting NaN twice saves and notes twice.
void Settora::setLastLocationChange(double value) {
    write(PreferenceKey::lastLocationChange, [value](const DefaultsValue* stored) { return storeWhenDifferent(stored, value); });
}

bool Settora::shouldUseOptimalLocation() const {
    return readAs<bool>(PreferenceKey::shouldUseOptimalLocation).value_or(false);
}
void Settora::setShouldUseOptimalLocation(bool value) { setBool(PreferenceKey::shouldUseOptimalLocation, value); }

std::optional<std::string> Settora::unsecuredWiFiRuleString() const {
    return readAs<std::string>(PreferenceKey::unsecuredWiFiRule);
}
void Settora::setUnsecuredWiFiRuleString(const std::optional<std::string>& value) {
    setOptionalText(PreferenceKey::unsecuredWiFiRule, value, true);
}

std::optional<std::string> Settora::securedWiFiRuleString() const {
    return readAs<std::string>(PreferenceKey::securedWiFiRule);
}
void Settora::setSecuredWiFiRuleString(const std::optional<std::string>& value) {
    setOptionalText(PreferenceKey::securedWiFiRule, value, true);
}

// Compared with what is stored, not with its default: true on a fresh user writes and notes.
bool Settora::isWLANProtectionEnabled() const {
    return readAs<bool>(PreferenceKey::isWLANProtectionEnabled).value_or(true);
}
void Settora::setIsWLANProtectionEnabled(bool value) { setBool(PreferenceKey::isWLANProtectionEnabled, value); }

// Rule F: stored as its JSON; a stored form that does not decode counts as absent.
AdblockStatus Settora::adblockStatus() const {
    auto stored = read(PreferenceKey::adblockStatus);
    // An absent or undecodable status reads as a default-built one, with no sign to the caller of
    // which case it was.
    return decodedAdblockStatus(stored ? &*stored : nullptr).value_or(AdblockStatus{});
}
void Settora::setAdblockStatus(const AdblockStatus& value) {
    write(PreferenceKey::adblockStatus, [&value](const DefaultsValue* stored) {
        // Compares the decoded flags and not the bytes, so a stored JSON with other spacing or
        // member order is no change. An empty optional differs from every status, which is why
        // setting all false on a fresh user still writes.
        if (decodedAdblockStatus(stored) == value) return Change::nothing();
        auto data = bedrune::toJSONData(value, bedrune::JSONEncoder{});
        if (!data) return Change::nothing();  // three Booleans always encode
        return Change::store(DefaultsValue(std::move(*data)));
    });
}

}  // namespace settora
