#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "grelwin/WireguardRecoverService.h"
#include "helper/HelperControls.h"
#include "partola/VPNBackend.h"
#include "partola/VPNRecoverable.h"
#include "pelorin/PrivateKeyProvidable.h"
#include "platform/base/Guarded.h"
#include "tessary/InterfaceChangeNotifier.h"

namespace grelwin {

// The WireGuard back-end. It runs no tunnel itself: it turns the server the connection core hands
// it into the helper client's tunnel record and asks the helper program, through the helper
// client, to run it with the "wireguard-go" resource. Its status is the helper client's. Fatal
// error texts of the helper go to the recovery service, which asks the connection core (the
// recover delegate) to reconnect, disconnect or connect again.
class WireguardManager : public partola::VPNBackend,
                         public partola::VPNRecoverable,
                         public helper::HelperWireguardLogObserver,
                         public bedrune::Loggable<WireguardManager>,
                         public std::enable_shared_from_this<WireguardManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "WireguardManager";
    // The resource that links to the WireGuard userspace program.
    static constexpr std::string_view kToolResource = "wireguard-go";

    // Registers the recovery service with the notifier (which is not kept) and itself with the
    // helper client for WireGuard messages, on the global queue. The probe is the recovery
    // service's (see there); null for none.
    static std::shared_ptr<WireguardManager> create(std::shared_ptr<helper::WireguardVPNControl> control,
                                                    std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider,
                                                    tessary::InterfaceChangeNotifier& interfaceNotifier,
                                                    std::shared_ptr<bedrune::Reachability> probe);
    WireguardManager(Private, std::shared_ptr<helper::WireguardVPNControl> control,
                     std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider,
                     std::shared_ptr<partola::WantedTunnel> wanted,
                     std::shared_ptr<WireguardRecoverService> recoverService);

    // VPNConnectable.
    bool start() override;
    void stop(std::function<void()> completion) override;
    std::optional<partola::VPNServerInfo> server() const override;
    void setServer(std::optional<partola::VPNServerInfo> server) override;
    std::optional<std::string> currentAddress() const override;

    // VPNActivity: read from the helper client's status.
    bool isConnected() const override;
    bool isConnecting() const override;
    bool isDisconnected() const override;
    bool isBusy() const override;
    // Kept for the connection core; this back-end never calls it.
    FailHandler onFailHandler() const override;
    void setOnFailHandler(FailHandler handler) override;

    // VPNCustomizable.
    partola::VPNPreferences preferences() const override;
    void setPreferences(partola::VPNPreferences preferences) override;

    // VPNRecoverable: the recovery service's delegate.
    std::shared_ptr<partola::VPNRecoverDelegate> recoverDelegate() const override;
    void setRecoverDelegate(std::weak_ptr<partola::VPNRecoverDelegate> delegate) override;

    // Status observation, forwarded to the helper client.
    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::VPNStatusObserver* observer) override;
    void on(const tessary::VPNStatus& status, std::function<void()> closure) override;
    // Asks the helper for the tunnel's state, which the helper client then announces.
    void indicateStatus() override;
    void removeAllObservers() override;

    // HelperWireguardLogObserver.
    void handleMessage(const std::string& text) override;
    void handleVPNError(const std::string& error, bool isFatal) override;

    const std::shared_ptr<WireguardRecoverService>& recoverService() const { return recoverService_; }

    using Loggable<WireguardManager>::log;

private:
    std::optional<std::string> toolPath() const;
    bool failStart();

    const std::shared_ptr<helper::WireguardVPNControl> control_;
    const std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider_;
    // Shared with the recovery service: start() and stop() drive it, the service reads it.
    const std::shared_ptr<partola::WantedTunnel> wanted_;
    const std::shared_ptr<WireguardRecoverService> recoverService_;
    platform::Guarded<std::optional<partola::VPNServerInfo>> server_;
    platform::Guarded<partola::VPNPreferences> preferences_{partola::VPNPreferences(false)};
    platform::Guarded<FailHandler> onFailHandler_;
};

}  // namespace grelwin
