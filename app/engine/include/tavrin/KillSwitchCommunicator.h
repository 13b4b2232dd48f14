#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Guarded.h"
#include "tavrin/ConnectionCommunicatorPart.h"
#include "tavrin/KillSwitchCommunicatorDelegate.h"
#include "tessary/Module.h"

namespace haltren {
class KillSwitchModule;
}
namespace settora {
class Settora;
}

namespace tavrin {

struct KillSwitchCommunicatorContext {
    std::shared_ptr<haltren::KillSwitchModule> killSwitchModule;
    std::function<std::vector<std::string>()> allServersHandler;
    std::function<std::optional<std::vector<std::string>>()> currentServersHandler;
    std::shared_ptr<settora::Settora> settora;
    // The backend's address, whose host the block lets through while connecting, and how a host
    // name is resolved; empty members take the build's API domain and the system resolver.
    std::string apiDomain;
    std::function<std::optional<std::string>(const std::string&)> resolveHost;
};

// Turns connection events into kill-switch commands: while a VPN connection is set up it lets
// through every server of the service, the backend and a few public resolvers (from the start of
// the tunnel, or from the connect request when a block stands already); once connected only the
// current servers. With "autoenableKillSwitch" on, only a disconnect request (or the setting
// turned off, or the proxy) lifts the block: a connect request replaces a standing one in one
// step. It follows the settings "autoenableKillSwitch" and "shouldPassLAN". Nothing while the
// proxy is in use.
class KillSwitchCommunicator : public tessary::Module<KillSwitchCommunicator, KillSwitchCommunicatorContext>,
                               public ConnectionCommunicatorPart,
                               public std::enable_shared_from_this<KillSwitchCommunicator> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Context = KillSwitchCommunicatorContext;
    static constexpr std::string_view kTypeName = "KillSwitchCommunicator";
    // Appended to the servers while connecting, in this order.
    static constexpr std::array<std::string_view, 5> kFixedAddresses = {"1.0.0.1", "1.1.1.1", "8.8.4.4",
                                                                        "8.8.8.8", "127.0.0.1"};

    // The module and both handlers are required.
    static std::shared_ptr<KillSwitchCommunicator> create(Context context);
    KillSwitchCommunicator(Private, Context context);

    bool isHelperRequired() const override;
    void handle(ConnectionEvent event) override;
    void start() override;
    void invalidate() override;

    bool isCommunicatorEnabled() const;
    // A change re-applies the auto-enable setting (enabled, as a VPN connection starts: the
    // connecting list); the same value does nothing.
    void setIsCommunicatorEnabled(bool enabled);
    std::shared_ptr<KillSwitchCommunicatorDelegate> delegate() const;
    void setDelegate(std::weak_ptr<KillSwitchCommunicatorDelegate> delegate);
    std::vector<std::string> lastServers() const;

    void applyAutoenable();
    void reapplyIfEnabled();

private:
    bool autoenables() const;
    // The backend's address as last found. Looked up on the pool, never where the list is built:
    // under a standing block a look-up may wait for a resolver the block drops.
    std::optional<std::string> lastBackendAddress() const;
    void lookUpBackendLater();
    void lift();
    void enableForAllServers();
    void enableForCurrentServers();
    void enable(const std::vector<std::string>& servers);

    const std::shared_ptr<haltren::KillSwitchModule> killSwitchModule_;
    const std::function<std::vector<std::string>()> allServersHandler_;
    const std::function<std::optional<std::vector<std::string>>()> currentServersHandler_;
    const std::weak_ptr<settora::Settora> settora_;
    const std::string apiDomain_;
    const std::function<std::optional<std::string>(const std::string&)> resolveHost_;

    mutable std::mutex mutex_;
    std::vector<std::string> lastServers_;
    std::optional<std::string> lastBackendAddress_;
    // Whether the block this communicator last asked for (or found at its start) stands: only
    // then does a connect request replace it rather than leave the connect's requests unblocked.
    platform::Guarded<bool> blockStands_{false};
    std::weak_ptr<KillSwitchCommunicatorDelegate> delegate_;
    bool isCommunicatorEnabled_ = true;
};

}  // namespace tavrin
