#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Error.h"
#include "settora/PreferenceKey.h"
#include "tessary/ApplicationState.h"
#include "tessary/ConnectionState.h"

namespace facetta {
class QualityRepresentable;
}

namespace tavrin {

class AgreementServiceDelegate;

// What the application controller hears of the engine, always on the main queue.
class ApplicationEngineObserver {
public:
    virtual ~ApplicationEngineObserver() = default;
    // Whole-run sources.
    virtual void userAvailabilityDidChange(bool available) = 0;
    virtual void applicationStateDidChange(tessary::ApplicationState state) = 0;
    // The signed-in user's modules, while observed.
    // With the connection attempt the state belongs to (tessary/ConnectionAttempt.h).
    virtual void connectionStateDidChange(tessary::ConnectionState state, std::uint64_t attempt) = 0;
    // The connection is started again for a changed choice (protocol, location, DNS filtering):
    // the attempts told so far end at the person's request. Told before the new attempt's first
    // state, and only when that reconnect starts.
    virtual void connectionWillReconnect() = 0;
    virtual void killSwitchDidChange(bool enabled) = 0;
    // The block the person asked for could not be put in place.
    virtual void killSwitchDidFailToEnable() = 0;
    virtual void qualitiesDidChange() = 0;
    virtual void qualityDidChange(const std::string& identifier) = 0;
    virtual void preferencesDidChange(const std::vector<settora::PreferenceKey>& keys) = 0;
    // The network the machine reaches came or went, or changed how it is reached.
    virtual void networkDidChange() = 0;
};

// The signed-in user's settings the application controller acts on.
struct ApplicationSettings {
    bool shouldUseOptimalLocation = false;
    bool shouldShowNotifications = false;
    bool shouldLaunchOnStartup = false;
    std::string currentLocation;
};

// What the Secret Service that keeps the account allows: open, unlocked at its prompt just now,
// still locked, or not there at all (no bus, no service, no default collection).
enum class KeyringAccess { open, unlocked, locked, missing };

// What the application controller needs of the engine container: the account, the per-user
// load, the connection and the modules' notices. Completions may arrive on any thread.
class ApplicationEngine {
public:
    virtual ~ApplicationEngine() = default;

    // The whole-run sources (user and API availability) report to it from now on.
    virtual void setObserver(std::weak_ptr<ApplicationEngineObserver> observer) = 0;
    // Called on any thread with every network error a module reports.
    virtual void setNetworkErrorHandler(std::function<void(const platform::Error&)> handler) = 0;
    // Starts or stops the signed-in modules' notices (connection, kill switch, locations, settings)
    // and those of the network.
    virtual void observeSignedInModules(bool observe) = 0;

    virtual bool hasUser() const = 0;
    virtual void reloadUser() = 0;
    virtual void signOut() = 0;
    virtual void deviceAlive() = 0;
    // Asks the Secret Service to unlock a locked keyring, off the main queue: it may wait for
    // the person at the unlock prompt. The answer comes on any thread.
    virtual void unlockKeyring(std::function<void(KeyringAccess)> completion) = 0;

    virtual bool isLoaded() const = 0;
    // True when the user's modules were built.
    virtual void load(std::function<void(bool)> completion) = 0;
    virtual void invalidate() = 0;

    // None without a signed-in user's modules.
    virtual std::optional<ApplicationSettings> settings() const = 0;
    virtual std::shared_ptr<facetta::QualityRepresentable> quality(const std::string& identifier) const = 0;

    virtual bool hasConnectionCommunicator() const = 0;
    // From the proxy module for the proxy protocol, else from the VPN core; disconnected without
    // a communicator.
    virtual tessary::ConnectionState connectionState() const = 0;
    virtual void connect() = 0;
    virtual void disconnect(std::function<void()> completion) = 0;
    virtual void validateAutoconnect() = 0;
    // None without a kill-switch monitor.
    virtual void isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) = 0;

    virtual void findIP(std::function<void(std::expected<std::string, platform::Error>)> completion) = 0;
    // The update feeds' base addresses the backend gives; none when it gave nothing.
    virtual void obtainUpdateLinks(
        std::function<void(std::optional<std::vector<std::string>>)> completion) = 0;
    virtual void setAgreementDelegate(std::weak_ptr<AgreementServiceDelegate> delegate) = 0;
};

}  // namespace tavrin
