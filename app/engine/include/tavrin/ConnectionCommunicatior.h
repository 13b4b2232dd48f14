#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conduxa/ConnectionManagement.h"
#include "settora/SettoraObserver.h"
#include "skyvet/WLANModuleDelegate.h"
#include "sorvex/ProxyStatusObserver.h"
#include "tavrin/ConnectionCommunicatorPart.h"
#include "tavrin/KillSwitchCommunicatorDelegate.h"
#include "tessary/ConnectionProtocol.h"
#include "tessary/ConnectionStateObserver.h"
#include "tessary/Module.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/VPNStatusObserver.h"

namespace conduxa {
class Conduxa;
}
namespace haltren {
class KillSwitchModule;
}
namespace helper {
class HelperCommunicator;
}
namespace placora {
class Placora;
}
namespace settora {
class Settora;
}
namespace skyvet {
class WLANModule;
}
namespace sorvex {
class ProxyModule;
}

namespace tavrin {

class AgreementService;
class KillSwitchCommunicator;
class WLANModulePart;

struct ConnectionCommunicatiorContext {
    std::shared_ptr<conduxa::Conduxa> conduxa;
    std::shared_ptr<sorvex::ProxyModule> proxyModule;
    std::shared_ptr<settora::Settora> settora;
    std::shared_ptr<placora::Placora> placora;
    std::shared_ptr<haltren::KillSwitchModule> killSwitchModule;
    std::shared_ptr<AgreementService> agreementService;
    std::shared_ptr<skyvet::WLANModule> wlanModule;
    // Carried for the container; the communicator does not use it.
    std::shared_ptr<helper::HelperCommunicator> helperCommunicator;
};

// Connects and disconnects the user: between the user interface and the two engines (the VPN core
// and the proxy), it reads the user's choices, makes sure the helper program is usable, drives the
// kill-switch and Wi-Fi parts with connection events, reconnects when the protocol or location
// changes during a connection, applies the rule of a newly joined Wi-Fi network, runs autoconnect
// once, and tells its observers the connection state and each reconnect it starts.
//
// A tunnel starts only for the person's latest request, and only when that is a connect. A choice
// made while a change is under way (the old tunnel going down) is taken once the change is active
// again: the tunnel that comes up is the person's last choice.
//
// Its own fields are guarded by its mutex, never held across a call out. Settings it writes itself
// do not reach its own reaction: it stays registered and ignores the notices of its own batch.
class ConnectionCommunicatior
    : public tessary::Module<ConnectionCommunicatior, ConnectionCommunicatiorContext>,
      public conduxa::ConnectionManagement,
      public tessary::VPNStatusObserver,
      public sorvex::ProxyStatusObserver,
      public settora::SettoraObserver,
      public skyvet::WLANModuleDelegate,
      public KillSwitchCommunicatorDelegate,
      public std::enable_shared_from_this<ConnectionCommunicatior> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Context = ConnectionCommunicatiorContext;
    static constexpr std::string_view kTypeName = "ConnectionCommunicatior";

    // The engines, the settings, the locations, the agreement, the kill-switch and Wi-Fi modules
    // are required.
    static std::shared_ptr<ConnectionCommunicatior> create(Context context);
    ConnectionCommunicatior(Private, Context context);

    void setup();
    void invalidate() override;

    // ConnectionManagement.
    tessary::ConnectionState connectionState() const override;
    void disconnect(std::function<void()> completion) override;
    void connect() override;
    void validateAutoconnect() override;
    void addObserver(std::weak_ptr<tessary::ConnectionStateObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::ConnectionStateObserver* observer) override;

    // The autoconnect body, for a caller that marked autoconnect as considered itself.
    void autoconnect();
    bool autoconnectValidated() const { return autoconnectValidated_; }
    // True when this call marked it; false when it was marked already.
    bool markAutoconnectValidated() { return !autoconnectValidated_.exchange(true); }

    const std::vector<std::shared_ptr<ConnectionCommunicatorPart>>& parts() const { return parts_; }
    const std::shared_ptr<KillSwitchCommunicator>& killSwitchCommunicator() const { return killSwitch_; }

    // Observer roles.
    void vpnStatusDidChange(tessary::VPNStatus status) override;
    void vpnAttemptStatusDidChange(tessary::VPNStatus status, std::uint64_t attempt) override;
    void proxyStatusDidChange(tessary::ProxyStatus status) override;
    void proxyAttemptStatusDidChange(tessary::ProxyStatus status, std::uint64_t attempt) override;
    void settora(settora::Settora& settings, const std::vector<settora::PreferenceKey>& keys) override;
    void wlanModule(skyvet::WLANModule& module, const std::shared_ptr<skyvet::WiFiRecord>& record) override;
    void validateHelper(std::function<void(bool)> completion) override;

private:
    struct Choice {
        bool shouldUseOptimalLocation = false;
        std::string location;
        bool operator==(const Choice&) const = default;
    };
    // A protocol with a location choice: what a connect request asks for.
    struct Chosen {
        tessary::ConnectionProtocol protocol = tessary::ConnectionProtocol::ipsec;
        Choice choice;
        bool operator==(const Chosen&) const = default;
    };
    // A connect asked for by the person (or autoconnect, or a Wi-Fi rule); one that starts the
    // connection again with the same choice (DNS filtering changed) or for a changed choice. The
    // observers hear of the last two; neither follows the person's disconnect.
    enum class Purpose { connect, reconnect, changedChoice };
    enum class Observed { vpn, proxy };

    void send(ConnectionEvent event);
    // Tells the observers a state with the connection attempt it belongs to.
    void tell(tessary::ConnectionState state, std::uint64_t attempt);
    // What every status goes through: parts, observers, then a choice made during a change.
    void statusDidChange(ConnectionEvent event, tessary::ConnectionState state, std::uint64_t attempt);
    void connect(Purpose purpose);
    // Connects again for a claimed choice.
    void reconnectForChoice();
    // Numbers a connect request for the choice; a later request (connect or disconnect) makes it
    // stale. None for a reconnect after the person's disconnect, or for a changed choice already
    // requested.
    std::optional<std::uint64_t> requestConnect(Chosen chosen, Purpose purpose);
    // The one place that decides whether a request may still start a tunnel: only the person's
    // latest request, which is a connect.
    bool isLatest(std::uint64_t request) const;
    std::optional<Chosen> storedChoice() const;
    // A choice made while no connection was active, during a connect of the person's: the next
    // connecting or connected status takes it.
    void holdBackChoice();
    // True when the stored choice differs from the latest connect request's and no reconnect for it
    // is on its way, and claims it so that one follows; never after the person's disconnect.
    // `heldBack`: only a choice held back, asked from a status.
    bool claimStoredChoice(bool heldBack);
    bool wantsConnection() const;
    // Writes settings in one batch whose notices this communicator does not react to.
    void updateSettings(const std::function<void(settora::Settora&)>& changes);
    void reactToSettings(const std::vector<settora::PreferenceKey>& keys);
    tessary::ConnectionState currentState() const;
    tessary::ConnectionProtocol lastProtocol();
    Choice lastLocation();
    void record(tessary::ConnectionProtocol protocol, Choice choice);
    void helperCheck(std::function<void(bool)> completion);
    void background(std::uint64_t request, Purpose purpose, tessary::ConnectionProtocol protocol,
                    Choice choice, std::string regionCode);
    void startRequested(std::uint64_t request, Purpose purpose, tessary::ConnectionProtocol protocol,
                        const Choice& choice, const std::string& regionCode);
    void declined(std::uint64_t request);
    void startConnect(std::uint64_t request, tessary::ConnectionProtocol protocol,
                      const std::string& regionCode);
    void startProxy(std::uint64_t request, const std::string& regionCode);
    void startVPN(std::uint64_t request, tessary::ConnectionProtocol protocol, const std::string& regionCode);
    void observeOnly(Observed observed);
    void applyRule(skyvet::WLANModule& module, const std::shared_ptr<skyvet::WiFiRecord>& record,
                   std::optional<std::string> answer);
    void connectReaction();

    const std::shared_ptr<conduxa::Conduxa> conduxa_;
    const std::shared_ptr<sorvex::ProxyModule> proxyModule_;
    const std::shared_ptr<settora::Settora> settora_;
    const std::shared_ptr<placora::Placora> placora_;
    const std::shared_ptr<AgreementService> agreementService_;
    const std::shared_ptr<skyvet::WLANModule> wlanModule_;
    // Statuses are handled one at a time, in the order the engines report them.
    const std::shared_ptr<platform::DispatchQueue> statusQueue_;
    std::shared_ptr<KillSwitchCommunicator> killSwitch_;
    std::vector<std::shared_ptr<ConnectionCommunicatorPart>> parts_;
    tessary::ObserviationHandler<tessary::ConnectionStateObserver> observiationHandler_;

    std::atomic<bool> autoconnectValidated_{false};
    mutable std::mutex mutex_;
    std::optional<tessary::ConnectionProtocol> lastProtocol_;
    std::optional<Choice> lastLocation_;
    // The person's requests: the latest one's number, whether it was a disconnect, and what the
    // latest connect asked for (none before the first and after a disconnect).
    std::uint64_t latestRequest_ = 0;
    bool disconnectRequested_ = false;
    std::optional<Chosen> requested_;
    // The stored choice a reconnect is on its way for.
    std::optional<Chosen> reconnecting_;
    bool choiceHeldBack_ = false;
};

}  // namespace tavrin
