/*
 * Tells the backend about this device: where to push notifications and that it is still in use.
 * Registration and token sending are separate calls; registering here does not itself send a
 * token. Only the alive report has state, a stopwatch guarded by a mutex, which limits how often
 * it goes out. The results of registration and token setup are only logged, not returned to the
 * caller.
 */
#include "acctora/DeviceInformationService.h"

#include <utility>

#include "bedrune/ContinuousStopwatch.h"
#include "platform/base/Hex.h"
#include "platform/describe/Describe.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/push/RemoteNotifications.h"

namespace acctora {

DeviceInformationService::DeviceInformationService(std::shared_ptr<parlon::AliveConfirming> aliveConfirming,
                                                   std::shared_ptr<parlon::DeviceTokenSetup> deviceTokenSetup,
                                                   StopwatchFactory stopwatchFactory)
    : aliveConfirming_(std::move(aliveConfirming)),
      deviceTokenSetup_(std::move(deviceTokenSetup)),
      stopwatchFactory_(std::move(stopwatchFactory)) {}

DeviceInformationService::StopwatchFactory DeviceInformationService::defaultStopwatchFactory() {
    return [] { return std::shared_ptr<bedrune::Stopwatch>(bedrune::ContinuousStopwatch::create()); };
}

void DeviceInformationService::registerForRemoteNotifications() {
    platform::DispatchQueue::main()->async([] {
        platform::registerForRemoteNotifications(
            platform::kRemoteNotificationBadge | platform::kRemoteNotificationSound | platform::kRemoteNotificationAlert,
            [](platform::RemoteNotificationRegistration registration) {
                // Success leaves no trace here; only a refused registration is logged.
                if (!registration) log(registration.error().description());
            });
    });
}

std::string DeviceInformationService::hexText(const std::vector<std::uint8_t>& bytes) {
    return platform::hexEncode(bytes, platform::HexCase::lower);
}

std::string DeviceInformationService::masked(std::string_view token) {
    // Hexadecimal text: four bytes are four characters.
    return std::string(token.substr(0, 4)) + "…";
}

void DeviceInformationService::send(const std::vector<std::uint8_t>& deviceToken) {
    const std::string token = hexText(deviceToken);
    log("Device Token: " + masked(token));
    // The closure captures nothing, so the answer can arrive after the service is gone.
    deviceTokenSetup_->setupDeviceToken(token, [](parlon::NetworkEngineTypes::Result<codrel::MessageResponse> answer) {
        log("SetupToken " + (answer ? "success(" + answer->message : "failure(" + platform::describe(answer.error())) +
            ")");
    });
}

void DeviceInformationService::deviceAlive() {
    {
        std::lock_guard lock(mutex_);
        // The first call has no stopwatch and goes through. After that the comparison is strict:
        // at exactly 3600 seconds the call is still dropped.
        if (stopwatch_ && !(stopwatch_->seconds() > kAliveInterval)) return;
        // The hour restarts before the report is sent and does not depend on its outcome, so a
        // report that fails is not repeated sooner.
        stopwatch_ = stopwatchFactory_();
    }
    // Logging and the backend call happen outside the lock, so a slow one does not hold up other
    // callers.
    log("ヽ༼ຈل͜ຈ༽ﾉヽ༼ຈل͜ຈ༽ﾉヽ༼ຈل͜ຈ༽ﾉヽ༼ຈل͜ຈ༽ﾉ ALIVE");
    aliveConfirming_->alive();
}

}  // namespace acctora
