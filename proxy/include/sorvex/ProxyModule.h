#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sorvex/ProxyConfigurable.h"
#include "sorvex/ProxyCoreRunning.h"
#include "sorvex/ProxyProtocol.h"
#include "sorvex/ProxyStatusObserver.h"
#include "tessary/Module.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/ProxyStatus.h"

namespace helper {
class ProxyControl;
}

namespace parlon {
class ServerAccess;
}

namespace platform {
class DispatchQueue;
}

namespace tessary {
class NetworkErrorHandler;
}

namespace sorvex {

class ProxyConfigurationLoader;
class ProxyPortMonitor;

// What the proxy module is made from; both are required.
struct ProxyModuleContext {
    std::shared_ptr<parlon::ServerAccess> serverAccessor;
    std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler;
};

// The local Shadowsocks proxy. One start waits for the network, fetches the region's proxy
// server, picks a free local port, writes the core's document, runs the core, points the
// desktop's proxy setting at it and, a second later, declares it running; `disconnect` undoes it.
//
// It has no queue: it runs on the threads that call it, the one that delivers the backend's
// answer, the core's and the timer's. One mutex guards its state and is never held across a
// wait, a search, a run of the core or a call of an observer, the helper or the backend.
class ProxyModule final : public tessary::Module<ProxyModule, ProxyModuleContext>,
                          public std::enable_shared_from_this<ProxyModule> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Context = ProxyModuleContext;
    static constexpr std::string_view kTypeName = "ProxyModule";

    // What a start runs on. The defaults are the real ones; tests give their own.
    struct Parts {
        std::shared_ptr<ProxyCoreRunning> runner;
        std::function<std::optional<std::uint16_t>()> findUsablePort;
        std::function<std::unique_ptr<ProxyConfigurable>()> makeConfigurator;
    };

    static std::shared_ptr<ProxyModule> create(Context context);
    static std::shared_ptr<ProxyModule> create(Context context, Parts parts);

    ProxyModule(Private, Context context, Parts parts);

    void invalidate() override;

    void addObserver(std::weak_ptr<ProxyStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr);
    void removeObserver(const ProxyStatusObserver* observer);

    // Blocks the calling thread while it waits for the network (at most five checks a second
    // apart); the rest runs when the backend answers.
    void start(ProxyProtocol protocol, const std::string& region);
    // On a stopped module the completion runs before this returns; otherwise a second later on a
    // global queue, once the status is stopped.
    void disconnect(std::function<void()> completion);

    tessary::ProxyStatus status() const;
    bool isEnabling() const { return status() == tessary::ProxyStatus::enabling; }
    bool isRunning() const { return status() == tessary::ProxyStatus::running; }
    bool isStopped() const { return status() == tessary::ProxyStatus::stopped; }
    bool isDisabling() const { return status() == tessary::ProxyStatus::disabling; }

    // Held weakly.
    std::shared_ptr<helper::ProxyControl> proxyControl() const;
    void setProxyControl(std::weak_ptr<helper::ProxyControl> proxyControl);

    std::optional<std::pair<ProxyProtocol, std::string>> lastSettings() const;

private:
    // A start passes `newAttempt`: its reports belong to a new connection attempt, told even when
    // the status stays the same (a start while enabling).
    void setStatus(tessary::ProxyStatus status, bool newAttempt = false);
    bool statusIs(tessary::ProxyStatus status) const;
    void cleanUp();
    // Terminates the held core, if any, so that its termination is no longer the current one,
    // and removes the document that holds the password.
    void dropCore();
    void removeDocument();
    void didLoadProxyServer(bool succeeded);
    // The confirmation of the start that ran core `generation`.
    void completeEnabling(std::uint16_t port, std::uint64_t generation);
    void completeDisabling(const std::function<void()>& completion);
    void coreDidTerminate(std::uint64_t generation, std::int32_t status);
    void portMonitorDidReport(bool isCoreHolding);

    const std::shared_ptr<ProxyCoreRunning> runner_;
    const std::function<std::optional<std::uint16_t>()> findUsablePort_;
    const std::function<std::unique_ptr<ProxyConfigurable>()> makeConfigurator_;
    const std::shared_ptr<ProxyConfigurationLoader> configurationLoader_;
    const std::shared_ptr<ProxyPortMonitor> portMonitor_;
    tessary::ObserviationHandler<ProxyStatusObserver> observiationHandler_;

    // Held from a change to its notices being posted; recursive, since an observer without a
    // queue is told on the changing thread.
    std::recursive_mutex notifyOrder_;
    mutable std::mutex mutex_;
    tessary::ProxyStatus status_ = tessary::ProxyStatus::stopped;
    std::uint64_t attempt_ = 0;
    std::weak_ptr<helper::ProxyControl> proxyControl_;
    std::optional<std::pair<ProxyProtocol, std::string>> lastSettings_;
    // Counts the cores run and dropped: a termination callback acts only for the current one.
    std::uint64_t coreGeneration_ = 0;
};

}  // namespace sorvex
