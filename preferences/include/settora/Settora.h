#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/DefaultsValue.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "settora/AdblockStatus.h"
#include "settora/PreferenceKey.h"
#include "settora/SettoraObserver.h"
#include "tessary/Module.h"
#include "tessary/ObserviationHandler.h"

namespace settora {

namespace detail {
// What a setter does with the value stored now: nothing, store a value, or remove the key.
struct SettingChange {
    enum class Kind { none, store, remove };
    Kind kind = Kind::none;
    std::optional<platform::DefaultsValue> value;
    static SettingChange nothing() { return {}; }
    static SettingChange store(platform::DefaultsValue value) { return {Kind::store, std::move(value)}; }
    static SettingChange remove() { return {Kind::remove, std::nullopt}; }
};
}  // namespace detail

// What a Settora is made from: the user-defaults key of the user's settings, the decimal text of
// the user's identifier. Declared before the module, which names it as `Settora::Context`.
struct SettoraContext {
    std::optional<std::string> identifier;
};

// One signed-in user's settings: one dictionary kept in memory, saved whole into the standard
// user defaults under the user's identifier after every change, and announced to observers one
// notice per change or one per batch.
//
// The dictionary and the batch are guarded by one mutex: a read after a write, from any thread,
// sees it, and a setter's compare, store and note are one step, so two threads setting the same
// value write and notify once. Only the saves run on the "Preferences Saving" queue, each with the
// dictionary as it stood at its change, in the order of the changes; they hold the module, so the
// last save lands even while it is being released. No observer is called under the mutex.
class Settora : public tessary::Module<Settora, SettoraContext>, public std::enable_shared_from_this<Settora> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Context = SettoraContext;
    using PreferenceKey = settora::PreferenceKey;
    static constexpr std::string_view kTypeName = "Settora";
    // The one setting kept outside the user's dictionary, shared by every account.
    static constexpr std::string_view kLaunchOnStartupKey = "shouldLaunchOnStartup";
    static constexpr std::string_view kQueueLabel = "Preferences Saving";

    // A context without an identifier is a programming error.
    static std::shared_ptr<Settora> create(Context context);

    Settora(Private, std::string identifier);
    Settora(const Settora&) = delete;
    Settora& operator=(const Settora&) = delete;

    // Observers are held weakly and called on `queue`, or on the notifying thread without one.
    void addObserver(std::weak_ptr<SettoraObserver> observer, std::shared_ptr<platform::DispatchQueue> queue = nullptr);
    void removeObserver(const SettoraObserver* observer);

    // Changes between these are collected and announced in one notice, also when there are none.
    // Batches do not nest: the first end closes the batch.
    void beginUpdates();
    void endUpdates();
    void update(const std::function<void(Settora&)>& changes);

    // Lets go of every observer.
    void invalidate() override;

    const std::string& identifier() const { return identifier_; }

    // --- the typed settings: each read gives its default when the value is absent or of
    // another kind; each write follows its setting's rule.
    bool shouldShowNotifications() const;
    void setShouldShowNotifications(bool value);
    bool shouldLaunchOnStartup() const;
    void setShouldLaunchOnStartup(bool value);
    bool autoenableKillSwitch() const;
    void setAutoenableKillSwitch(bool value);
    bool shouldPassLAN() const;
    void setShouldPassLAN(bool value);
    std::optional<std::string> connectionProtocolString() const;
    void setConnectionProtocolString(const std::optional<std::string>& value);
    std::string currentLocation() const;
    void setCurrentLocation(const std::string& value);
    bool isAutoconnectEnabled() const;
    void setIsAutoconnectEnabled(bool value);
    std::optional<std::string> autoconnectLocation() const;
    void setAutoconnectLocation(const std::optional<std::string>& value);
    std::optional<std::string> autoconnectProtocolString() const;
    void setAutoconnectProtocolString(const std::optional<std::string>& value);
    bool autoconnectToOptimal() const;
    void setAutoconnectToOptimal(bool value);
    double lastLocationChange() const;
    void setLastLocationChange(double value);
    bool shouldUseOptimalLocation() const;
    void setShouldUseOptimalLocation(bool value);
    std::optional<std::string> unsecuredWiFiRuleString() const;
    void setUnsecuredWiFiRuleString(const std::optional<std::string>& value);
    std::optional<std::string> securedWiFiRuleString() const;
    void setSecuredWiFiRuleString(const std::optional<std::string>& value);
    bool isWLANProtectionEnabled() const;
    void setIsWLANProtectionEnabled(bool value);
    AdblockStatus adblockStatus() const;
    void setAdblockStatus(const AdblockStatus& value);

private:
    // The value stored under the key, or none.
    std::optional<platform::DefaultsValue> read(PreferenceKey key) const;
    using Change = detail::SettingChange;
    // Decides, stores, saves and notes in one step under the module's mutex.
    void write(PreferenceKey key, const std::function<Change(const platform::DefaultsValue* stored)>& decide);
    template <class T>
    std::optional<T> readAs(PreferenceKey key) const;
    void setBool(PreferenceKey key, bool value);
    void setOptionalText(PreferenceKey key, const std::optional<std::string>& value, bool noneRemoves);
    // Queues a save of `snapshot`; called under the mutex so that saves keep the order of changes.
    void queueSaveLocked(platform::DefaultsValue::Dictionary snapshot);
    void notify(std::vector<PreferenceKey> keys);

    const std::string identifier_;
    const std::shared_ptr<platform::UserDefaults> defaults_;
    const std::shared_ptr<platform::DispatchQueue> queue_;
    tessary::ObserviationHandler<SettoraObserver> observiationHandler_;

    mutable std::mutex mutex_;
    platform::DefaultsValue::Dictionary storage_;
    bool isUpdating_ = false;
    std::vector<PreferenceKey> updatedKeys_;
};

}  // namespace settora
