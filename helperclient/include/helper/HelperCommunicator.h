#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "bedrune/Callbackable.h"
#include "bedrune/Loggable.h"
#include "helper/Blesser.h"
#include "helper/HelperControls.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/VPNStatusObserver.h"

namespace helper {

// The client side of the helper program: the one connection (through its Blesser), the commands,
// the callbacks, and the tunnel status the helper reports.
class HelperCommunicator : public std::enable_shared_from_this<HelperCommunicator>,
                           public bedrune::Loggable<HelperCommunicator>,
                           public bedrune::Callbackable<tessary::VPNStatus>,
                           public HelperStateControl,
                           public OpenVPNControl,
                           public WireguardVPNControl,
                           public DNSInjectionControl,
                           public ProxyControl,
                           public KillSwitchControl,
                           public BlesserDelegate,
                           public ApplicationProtocol {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "HelperCommunicator";
    static constexpr std::string_view kStatusQueueLabel = "Helper Status handling queue";

    static std::shared_ptr<HelperCommunicator> create(std::string targetBundleIdentifier,
                                                      HelperLocations locations = {});
    HelperCommunicator(Private, std::string targetBundleIdentifier, HelperLocations locations);

    // Asks the running helper for its token.
    void setup();

    // Status.
    tessary::VPNStatus vpnStatus() const override;
    // Stores the value (also an equal one), runs and forgets the closures registered for it, then
    // tells the observers, who read the status as it is when the notice arrives.
    void setVPNStatus(tessary::VPNStatus status) override;
    std::uint64_t startsSent() const override;
    void on(const tessary::VPNStatus& status, std::function<void()> closure) override;
    void indicateStatus() override;
    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::VPNStatusObserver* observer) override;
    void addObserver(std::weak_ptr<HelperOpenVPNLogObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const HelperOpenVPNLogObserver* observer) override;
    void addObserver(std::weak_ptr<HelperWireguardLogObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const HelperWireguardLogObserver* observer) override;
    void removeAllObservers() override;

    // HelperStateControl.
    void install(std::function<void(bool)> completion) override;
    void uninstall(std::function<void(bool)> completion) override;
    void obtainHelperState(std::function<void(std::optional<bedrune::ComparisonResult>)> completion) override;
    bool hasPermissions() const override;

    // Commands.
    void startOpenVPNTunnel(const std::string& username, const std::string& password, const std::string& config) override;
    void stopOpenVPNTunnel() override;
    void refreshOpenVPNStatus() override;
    void startWireguardTunnel(const MLWireguardConfiguration& configuration, const std::string& toolPath) override;
    void stopWireguardTunnel() override;
    void refreshWireguardStatus() override;
    void inject(const std::string& server, const std::vector<std::string>& dnsAddresses,
                std::function<void(bool)> completion) override;
    void disableSystemProxy() override;
    void enableSystemProxy(std::uint16_t port) override;
    void disableKillSwitch(std::function<void(bool)> completion) override;
    void enableKillSwitch(const std::vector<std::string>& serverAddresses, bool isIKEv2, bool shouldPassLAN,
                          std::function<void(bool)> completion) override;
    void isKillSwitchEnabled(std::function<void(std::optional<bool>)> completion) override;

    // BlesserDelegate: a lost helper never leaves a tunnel shown as up.
    void helperConnectionDidClose() override;

    // The helper's callbacks.
    void generalLog(const std::string& text) override;
    void handleWireguardEvent(const std::string& event) override;
    void handleWireguardStatus(std::int64_t status) override;
    void handleWireguardError(const std::string& error, bool isFatal) override;
    void handleOpenVPNError(const std::string& error, bool isFatal, const std::optional<std::string>& message) override;
    void handleOpenVPNEvent(const std::string& event, const std::optional<std::string>& message) override;

    using bedrune::Loggable<HelperCommunicator>::log;

private:
    std::shared_ptr<Blesser> blesser();
    // A command without a reply: "Empty helper" when there is no proxy, nothing on an error.
    // Whether it was handed to a connection.
    bool sendOneWay(std::string_view selector, nlohmann::ordered_json arguments);
    // Whether an OpenVPN "disconnected" answers a stop that a start has followed since.
    bool answersAReplacedStop();
    // A command answered with a Boolean: false once on no proxy or a connection error.
    void sendAnswered(std::string_view selector, nlohmann::ordered_json arguments, std::function<void(bool)> completion);
    // The same, with none once on no proxy or a connection error.
    void sendQueried(std::string_view selector, nlohmann::ordered_json arguments,
                     std::function<void(std::optional<bool>)> completion);

    // A state query: a reply that maps to a status sets it; a connection error sets disconnected.
    void refresh(std::string_view selector,
                 std::function<std::optional<tessary::VPNStatus>(const nlohmann::ordered_json&)> status);

    const std::string targetBundleIdentifier_;
    const HelperLocations locations_;

    tessary::ObserviationHandler<tessary::VPNStatusObserver> observiationHandler_;
    tessary::ObserviationHandler<HelperOpenVPNLogObserver> openVPNLogObserviationHandler_;
    tessary::ObserviationHandler<HelperWireguardLogObserver> wireguardLogObserviationHandler_;

    mutable std::mutex mutex_;  // guards the two fields below; nothing is called out under it
    std::shared_ptr<Blesser> blesser_;
    tessary::VPNStatus vpnStatus_ = tessary::VPNStatus::disconnected;

    std::atomic<std::uint64_t> startsSent_ = 0;
    // The helper answers every OpenVPN stop with one "disconnected", at once when no tunnel runs.
    // The stops sent and not yet answered, oldest first, each marked once a start followed it:
    // a marked answer comes after the next attempt began and says nothing of it.
    std::mutex openVPNStopsMutex_;
    std::deque<bool> openVPNStopsUnanswered_;
};

// The text as one log line: CR and LF written as \r and \n, so a helper's text cannot forge lines.
std::string oneLine(std::string_view text);

}  // namespace helper
