#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "bedrune/Loggable.h"

namespace tessary {
class Scheduler;
}

namespace sorvex {

// Receives the port of the running proxy and, when it holds a scheduler, checks every three
// seconds whether a V2Ray core still holds it, telling its handler. The module gives it no
// scheduler, so no periodic check runs.
class ProxyPortMonitor : public bedrune::Loggable<ProxyPortMonitor>,
                         public std::enable_shared_from_this<ProxyPortMonitor> {
public:
    static constexpr std::string_view kTypeName = "ProxyPortMonitor";
    static constexpr double kCheckInterval = 3.0;

    using StatusHandler = std::function<void(bool isCoreHolding)>;

    std::uint16_t monitoringPort() const;
    void setStatusHandler(StatusHandler handler);
    std::shared_ptr<tessary::Scheduler> scheduler() const;
    void setScheduler(std::shared_ptr<tessary::Scheduler> scheduler);

    void startMonitoring(std::uint16_t port);
    // Stops the scheduler, if any, and drops it.
    void stopMonitoring();

private:
    void check();

    mutable std::mutex mutex_;
    std::uint16_t monitoringPort_ = 0;
    StatusHandler statusHandler_;
    std::shared_ptr<tessary::Scheduler> scheduler_;
};

}  // namespace sorvex
