#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "skyvet/PrimaryInterfaceListener.h"
#include "skyvet/PrimaryInterfaceWatcher.h"
#include "skyvet/SkyvetListener.h"
#include "skyvet/WLANModuleContext.h"
#include "skyvet/WLANModuleDelegate.h"
#include "skyvet/WiFiWatcher.h"
#include "tessary/InterfaceChangeNotifier.h"
#include "tessary/InterfaceChangeObserver.h"
#include "tessary/Module.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/Sandman.h"

namespace platform {
class DispatchQueue;
}

namespace skyvet {

// The Wi-Fi module: when the computer joins a Wi-Fi network, it finds the network in the stored
// list (adding it with the default rule when new) and hands its record to the delegate, which
// applies the rule. It also tells its interface-change observers when the primary interface
// changes.
//
// Events of both watchers are debounced (one decision 2000 ms after the last of a burst); the
// decision runs on the serial queue "sync wlan handling". Between sleep and wake decisions still
// store new networks but do not reach the delegate. The module's own fields are guarded by its
// mutex, which is never held while a watcher, the storage, the delegate or an observer is called.
class WLANModule : public tessary::Module<WLANModule, WLANModuleContext>,
                   public tessary::InterfaceChangeNotifier,
                   public SkyvetListener,
                   public PrimaryInterfaceListener,
                   public std::enable_shared_from_this<WLANModule> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Context = WLANModuleContext;
    static constexpr std::string_view kTypeName = "WLANModule";
    static constexpr std::int64_t kDebounceMilliseconds = 2000;

    // The module's watchers and sleep source; an empty member takes the real one (Skyvet over
    // NetworkManager, PrimaryInterfaceMonitor over the routing tables, the system's Sandman).
    struct Watchers {
        std::shared_ptr<WiFiWatcher> skyvet;
        std::shared_ptr<PrimaryInterfaceWatcher> primaryInterfaceMonitor;
        std::shared_ptr<tessary::Sandman> sandman;
    };

    static std::shared_ptr<WLANModule> create(Context context);
    static std::shared_ptr<WLANModule> create(Context context, Watchers watchers);

    WLANModule(Private, Context context, Watchers watchers);

    // Listens when Wi-Fi protection is on, else stops listening.
    void start();
    // Records the setting; while started, listens or stops listening accordingly.
    void makeWLANProtection(bool enabled);
    void invalidate() override;

    // tessary::InterfaceChangeNotifier: observers are called on the global queue.
    void add(std::weak_ptr<tessary::InterfaceChangeObserver> observer) override;
    void remove(const tessary::InterfaceChangeObserver* observer) override;

    const std::shared_ptr<WLANStorage>& storage() const { return storage_; }
    std::shared_ptr<WLANModuleDelegate> delegate() const;
    void setDelegate(std::weak_ptr<WLANModuleDelegate> delegate);

    // SkyvetListener and PrimaryInterfaceListener: the watchers' events.
    void connectionDidChange() override;
    void primaryInterfaceDidChange(const std::string& from, const std::string& to,
                                   const std::vector<std::string>& excludedRouteInterfaces) override;

private:
    void listen();
    void stopListening();
    void updateNonVPNInterfaces(const std::vector<std::string>& names);
    void triggerConnectionChange();
    void handleConnectionChange();
    void handleWLANChange();

    tessary::ObserviationHandler<tessary::InterfaceChangeObserver> observiationHandler_;
    const std::shared_ptr<WiFiWatcher> skyvet_;
    const std::shared_ptr<PrimaryInterfaceWatcher> primaryInterfaceMonitor_;
    const std::shared_ptr<WLANStorage> storage_;
    const std::weak_ptr<WLANPreferencesManagable> settora_;
    const std::shared_ptr<tessary::Sandman> sandman_;
    const std::shared_ptr<platform::DispatchQueue> syncQueue_;
    std::atomic<bool> shouldNotify_{true};

    mutable std::mutex mutex_;
    std::weak_ptr<WLANModuleDelegate> delegate_;
    bool isWLANProtectionEnabled_ = false;
    bool isStarted_ = false;
    std::string lastWLANEntityIdentifier_;
    std::set<std::string> lastNonVPNInterfaces_;
    std::function<void()> connectionChangedHandler_;
};

}  // namespace skyvet
