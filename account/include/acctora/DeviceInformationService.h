#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "bedrune/Stopwatch.h"
#include "parlon/AliveConfirming.h"
#include "parlon/DeviceTokenSetup.h"

namespace acctora {

// Registers for remote notifications, sends the push token to the backend, and reports the
// device alive at most once an hour of the continuous clock (which counts suspend).
class DeviceInformationService : public bedrune::Loggable<DeviceInformationService> {
public:
    static constexpr std::string_view kTypeName = "DeviceInformationService";
    static constexpr double kAliveInterval = 3600;
    using StopwatchFactory = std::function<std::shared_ptr<bedrune::Stopwatch>()>;

    DeviceInformationService(std::shared_ptr<parlon::AliveConfirming> aliveConfirming,
                             std::shared_ptr<parlon::DeviceTokenSetup> deviceTokenSetup,
                             StopwatchFactory stopwatchFactory = defaultStopwatchFactory());

    static StopwatchFactory defaultStopwatchFactory();

    // On the main queue, asks for badge, sound and alert notifications.
    void registerForRemoteNotifications();
    // Sends the token as lower-case hexadecimal; the log shows only its first characters.
    void send(const std::vector<std::uint8_t>& deviceToken);
    void deviceAlive();

    // Two lower-case hexadecimal digits per byte, without separator.
    static std::string hexText(const std::vector<std::uint8_t>& bytes);
    // The first four characters and "…": enough to tell tokens apart in a log.
    static std::string masked(std::string_view token);

private:
    const std::shared_ptr<parlon::AliveConfirming> aliveConfirming_;
    const std::shared_ptr<parlon::DeviceTokenSetup> deviceTokenSetup_;
    const StopwatchFactory stopwatchFactory_;
    // The check and the replacement are one step, so two callers at once report once.
    std::mutex mutex_;
    std::shared_ptr<bedrune::Stopwatch> stopwatch_;
};

}  // namespace acctora
