#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gorvath/GorvathProvider.h"
#include "helper/Blesser.h"
#include "platform/error/Error.h"
#include "skyvet/WLANModule.h"
#include "tessary/Module.h"

namespace acctora {
class AccountAuthenticationService;
class DeviceInformationService;
class SessionService;
class UpdateInformationService;
class UserService;
}  // namespace acctora
namespace bedrune {
class Reachability;
}
namespace echovan {
class IPResolver;
}
namespace facetta {
class SettoraWLANPreferences;
}
namespace haltren {
class KillSwitchMonitoring;
}
namespace helper {
class HelperCommunicator;
}
namespace parlon {
class ExceptionHandling;
class NetworkEngine;
struct User;
}  // namespace parlon
namespace placora {
class FavoritesStorage;
class Placora;
}  // namespace placora
namespace platform {
class PowerEventSource;
class SystemVPNManager;
}  // namespace platform
namespace settora {
class Settora;
}
namespace skyvet {
class WLANStorage;
}
namespace tessary {
class ErrorsTracking;
class EventsRecorder;
class EventsRecorderDelegate;
class NetworkErrorHandler;
}  // namespace tessary

namespace tavrin {

class AgreementService;
class AvailabilityCommunicator;
class ConnectionCommunicatior;
class WireguardKeyStorage;

// What the caller hands the container: the backend client's User-Agent and the two trackers.
struct EngineContainerContext {
    std::optional<std::string> userAgent;
    // Required.
    std::shared_ptr<tessary::ErrorsTracking> exceptionTracker;
    std::shared_ptr<tessary::EventsRecorderDelegate> eventsTracker;
};

// Where the container's services reach outside the process. Every empty member takes the
// program's own: the build's backend domains and their pinned certificates, the installed
// helper program, the Secret Service's WireGuard key, the trusted time's built-in sources,
// NetworkManager and the routing tables for the Wi-Fi module, the kernel's random source.
struct EngineSurroundings {
    // In rotation order, the first being the API domain.
    std::vector<std::string> authorizationDomains;
    std::string apiDomain;
    helper::HelperLocations helperLocations;
    std::shared_ptr<WireguardKeyStorage> keyStorage;
    std::optional<std::vector<std::string>> timeSources;
    std::shared_ptr<platform::PowerEventSource> powerEvents;
    // The system VPN service that runs IKEv2 tunnels: the installed helper program's.
    std::shared_ptr<platform::SystemVPNManager> systemVPNManager;
    gorvath::GorvathSettings gorvathSettings;
    skyvet::WLANModule::Watchers wlanWatchers;
    std::function<std::size_t(std::size_t count)> randomIndex;
    // The public-address service; empty: the build's.
    std::string ipResolverEndpoint;
};

// The Wi-Fi records and the favourite locations: kept for the whole run, across sign-outs.
struct ModelStorage {
    std::shared_ptr<skyvet::WLANStorage> wlanStorage;
    std::shared_ptr<placora::FavoritesStorage> favoritesStorage;
};

// Everything below the user interface. Creation builds the services of the whole run (backend
// client, account services, helper client, server configuration, availability); `load` builds
// the signed-in user's modules (settings, locations, the connection communicator with the VPN
// core, proxy, kill-switch and Wi-Fi modules under it) and `invalidate` ends them again, leaving
// the rest as it was.
//
// The per-user modules are guarded by the container's mutex: `load` runs on the global queue and
// in the user service's completion, `invalidate` on the main queue. A load that an `invalidate`
// overtakes installs nothing: it ends the modules it made and its completion hears false.
class EngineContainer : public tessary::Module<EngineContainer, EngineContainerContext>,
                        public std::enable_shared_from_this<EngineContainer> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Context = EngineContainerContext;
    static constexpr std::string_view kTypeName = "EngineContainer";

    struct EngineState {
        // Set at the end of every successful load and never reset.
        std::atomic<bool> wasLoaded{false};
    };

    // An error when the backend client cannot be built from the domains. A context without an
    // exception tracker is a programming error.
    static std::expected<std::shared_ptr<EngineContainer>, platform::Error> create(Context context);
    static std::expected<std::shared_ptr<EngineContainer>, platform::Error> create(
        Context context, EngineSurroundings surroundings);

    EngineContainer(Private, Context context, EngineSurroundings surroundings);

    // Builds the per-user modules for the cached or fetched user, on the global queue; the
    // completion hears true when they were built, false (after signing the user service out) when
    // there is no user or an `invalidate` came first. Called only while not loaded.
    void load(std::function<void(bool)> completion);
    using tessary::Module<EngineContainer, EngineContainerContext>::load;
    void invalidate() override;

    bool isLoaded() const;
    std::shared_ptr<settora::Settora> settora() const;
    std::shared_ptr<placora::Placora> placora() const;
    std::shared_ptr<ConnectionCommunicatior> connectionCommunicator() const;
    std::shared_ptr<haltren::KillSwitchMonitoring> killSwitchMonitor() const;
    // Made on first use, over the helper client.
    std::shared_ptr<AgreementService> agreementService();

    const std::shared_ptr<echovan::IPResolver>& ipService() const { return ipService_; }
    const std::shared_ptr<tessary::NetworkErrorHandler>& networkErrorHandler() const {
        return networkErrorHandler_;
    }
    const std::shared_ptr<tessary::EventsRecorder>& eventsRecorder() const { return eventsRecorder_; }
    const std::shared_ptr<acctora::DeviceInformationService>& deviceInformationService() const {
        return deviceInformationService_;
    }
    const std::shared_ptr<acctora::UpdateInformationService>& updateInformationService() const {
        return updateInformationService_;
    }
    const std::shared_ptr<acctora::AccountAuthenticationService>& accountAuthenticationService() const {
        return accountAuthenticationService_;
    }
    const std::shared_ptr<acctora::SessionService>& sessionService() const { return sessionService_; }
    const std::shared_ptr<acctora::UserService>& userService() const { return userService_; }
    const EngineState& engineState() const { return engineState_; }
    const std::shared_ptr<parlon::NetworkEngine>& networkEngine() const { return networkEngine_; }
    const std::shared_ptr<AvailabilityCommunicator>& availabilityCommunicator() const {
        return availabilityCommunicator_;
    }
    const std::shared_ptr<helper::HelperCommunicator>& helperCommunicator() const {
        return helperCommunicator_;
    }
    const ModelStorage& modelStorage() const { return modelStorage_; }
    const std::shared_ptr<gorvath::GorvathProvider>& gorvathProvider() const { return gorvathProvider_; }

private:
    // The whole-run services, in the order they are made.
    std::expected<void, platform::Error> build();
    void loadUser(const parlon::User& user, std::uint64_t generation,
                  const std::function<void(bool)>& completion);
    // False once an `invalidate` ran after the load of this generation began.
    bool isCurrent(std::uint64_t generation) const;
    std::shared_ptr<ConnectionCommunicatior> makeConnectionCommunicator(
        const std::shared_ptr<settora::Settora>& settings, const std::shared_ptr<placora::Placora>& places,
        const std::shared_ptr<facetta::SettoraWLANPreferences>& wlanPreferences,
        std::weak_ptr<haltren::KillSwitchMonitoring>& killSwitchMonitor);

    const Context context_;
    EngineSurroundings surroundings_;

    mutable std::mutex mutex_;
    bool isLoaded_ = false;
    // Counts the calls of `invalidate`; a load remembers the count it began under.
    std::uint64_t generation_ = 0;
    std::shared_ptr<placora::Placora> placora_;
    std::weak_ptr<haltren::KillSwitchMonitoring> killSwitchMonitor_;
    std::shared_ptr<settora::Settora> settora_;
    // The Wi-Fi module's view of the user's default rules; it holds it weakly.
    std::shared_ptr<facetta::SettoraWLANPreferences> wlanPreferences_;
    std::shared_ptr<ConnectionCommunicatior> connectionCommunicator_;
    std::shared_ptr<AgreementService> agreementService_;

    std::shared_ptr<echovan::IPResolver> ipService_;
    std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler_;
    std::shared_ptr<tessary::EventsRecorder> eventsRecorder_;
    std::shared_ptr<acctora::DeviceInformationService> deviceInformationService_;
    std::shared_ptr<acctora::UpdateInformationService> updateInformationService_;
    std::shared_ptr<acctora::AccountAuthenticationService> accountAuthenticationService_;
    std::shared_ptr<acctora::SessionService> sessionService_;
    std::shared_ptr<acctora::UserService> userService_;
    EngineState engineState_;
    std::shared_ptr<parlon::NetworkEngine> networkEngine_;
    std::shared_ptr<AvailabilityCommunicator> availabilityCommunicator_;
    std::shared_ptr<helper::HelperCommunicator> helperCommunicator_;
    ModelStorage modelStorage_;
    std::shared_ptr<gorvath::GorvathProvider> gorvathProvider_;
    // Watches the captive-portal host for the backend client and the VPN back-ends; none when it
    // could not be made.
    std::shared_ptr<bedrune::Reachability> reachability_;
    // The backend client holds its exception handler weakly.
    std::shared_ptr<parlon::ExceptionHandling> exceptionHandler_;
};

}  // namespace tavrin
