#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "helper/HelperControls.h"
#include "partola/VPNBackend.h"
#include "partola/WantedTunnel.h"
#include "platform/base/Guarded.h"
#include "tarnel/ErrorsCounter.h"

namespace tarnel {

// The OpenVPN back-end, for UDP and TCP alike. OpenVPN runs in the helper program: this back-end
// prepares the server's configuration text, hands it with the credentials to the helper client,
// and shares the helper client's status. Every error the helper reports goes to the connection
// core's fail handler; a run of ten address errors makes it rebuild the tunnel by itself.
class OpenVPNManager : public partola::VPNBackend,
                       public helper::HelperOpenVPNLogObserver,
                       public bedrune::Loggable<OpenVPNManager>,
                       public std::enable_shared_from_this<OpenVPNManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "OpenVPNManager";
    static constexpr int kAddressErrorLimit = 10;
    static constexpr std::string_view kAddressErrorString = "Can't assign requested address";
    static constexpr std::string_view kFatalPrefix = "--------- FATAL ERROR ---------\n";

    // Registers itself with the helper client for OpenVPN messages, on the global queue.
    static std::shared_ptr<OpenVPNManager> create(std::shared_ptr<helper::OpenVPNControl> control);
    OpenVPNManager(Private, std::shared_ptr<helper::OpenVPNControl> control);

    // VPNConnectable.
    bool start() override;
    void stop(std::function<void()> completion) override;
    std::optional<partola::VPNServerInfo> server() const override;
    void setServer(std::optional<partola::VPNServerInfo> server) override;
    std::optional<std::string> currentAddress() const override;

    // Stops the tunnel and starts it again once the helper reported it stopped and the network
    // is there. Ignored while its own restart is still connecting, and while the tunnel is not
    // wanted; a stop before the restart drops it.
    void reconnect();

    // VPNActivity: read from the helper client's status.
    bool isConnected() const override;
    bool isConnecting() const override;
    bool isDisconnected() const override;
    bool isBusy() const override;
    FailHandler onFailHandler() const override;
    void setOnFailHandler(FailHandler handler) override;

    // VPNCustomizable.
    partola::VPNPreferences preferences() const override;
    void setPreferences(partola::VPNPreferences preferences) override;

    // Status observation, forwarded to the helper client.
    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::VPNStatusObserver* observer) override;
    void on(const tessary::VPNStatus& status, std::function<void()> closure) override;
    // Asks the helper for the tunnel's state, which the helper client then announces.
    void indicateStatus() override;
    void removeAllObservers() override;

    // HelperOpenVPNLogObserver.
    void handleLog(const std::string& text) override;
    void handleVPNError(const std::string& error, const std::optional<std::string>& message, bool isFatal) override;

    // The address-error count (for tests and diagnostics).
    int addressErrorCount() const;

    using Loggable<OpenVPNManager>::log;

private:
    bool startTunnel();
    void restartAfterWait(partola::WantedTunnel::Ticket ticket);
    void count(std::string_view text);

    const std::shared_ptr<helper::OpenVPNControl> control_;
    platform::Guarded<std::optional<partola::VPNServerInfo>> server_;
    platform::Guarded<partola::VPNPreferences> preferences_{partola::VPNPreferences(false)};
    platform::Guarded<FailHandler> onFailHandler_;
    partola::WantedTunnel wanted_;

    // One text at a time: the counter and the flag its action and the callers write.
    mutable std::mutex mutex_;
    bool reconnecting_ = false;
    ErrorsCounter errorsCounter_;
};

}  // namespace tarnel
