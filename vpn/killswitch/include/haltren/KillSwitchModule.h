#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "haltren/KillSwitchControlling.h"
#include "haltren/KillSwitchMonitoring.h"
#include "helper/HelperControls.h"
#include "platform/base/Guarded.h"
#include "platform/dispatch/TimerHandle.h"
#include "tessary/EmptyContext.h"
#include "tessary/Module.h"
#include "tessary/ObserviationHandler.h"

namespace haltren {

// The application's handle on the kill switch, which the helper program enforces as root. The
// module blocks nothing itself: it forwards requests to the helper client, tells its observers
// when the kill switch went on or off, and while it is on asks the helper every 3 seconds (on the
// main queue, through the timer service) whether it still is, so that the user interface follows
// a kill switch that the helper changed by itself. The helper is the only holder of the state.
//
// An enable the helper refuses (or cannot be asked) is told to the observers as a failure: the
// block asked for is not in place.
//
// Every enable and disable is a new request: an answer to anything asked before the latest one
// (a late "enabled" after a disable, a re-check still under way) tells nobody anything and starts
// or stops no re-check; the caller's completion still runs.
class KillSwitchModule : public tessary::Module<KillSwitchModule, tessary::EmptyContext>,
                         public KillSwitchControlling,
                         public KillSwitchMonitoring,
                         public std::enable_shared_from_this<KillSwitchModule> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Context = tessary::EmptyContext;
    static constexpr std::string_view kTypeName = "KillSwitchModule";
    static constexpr std::chrono::seconds kRefreshInterval{3};

    static std::shared_ptr<KillSwitchModule> create(Context context = {});
    KillSwitchModule(Private, Context context);
    // Stops the re-check and, when the helper client still lives, asks it once more to lift the
    // kill switch, from the global queue and without waiting or calling back.
    ~KillSwitchModule() override;

    std::shared_ptr<helper::KillSwitchControl> killSwitchControl() const;
    // Held weakly. A newly assigned control is asked once whether the kill switch is already on
    // (after a restart with the block still in place): when it is, the observers are told and
    // the re-check starts; a helper that cannot be asked yet is re-checked until it answers.
    void setKillSwitchControl(std::weak_ptr<helper::KillSwitchControl> control);

    // Kept for the owner; no operation of the module reads it.
    std::vector<std::string> servers() const;
    void setServers(std::vector<std::string> servers);

    void enable(const std::vector<std::string>& serversAddresses, bool isIKEv2, bool shouldPassLAN,
                std::function<void()> completion) override;
    void disable(std::function<void()> completion) override;
    void isEnabled(std::function<void(bool)> completion) override;
    void addObserver(std::weak_ptr<KillSwitchObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const KillSwitchObserver* observer) override;

    // Lifts the kill switch without telling the observers, and stops the re-check.
    void invalidate() override;

    // One re-check: the helper's answer goes to the observers; a helper that cannot be asked
    // tells them nothing, as its block outlives it. Called by the timer.
    void timerFire();

private:
    using Request = std::uint64_t;
    Request newRequest();
    Request latestRequest() const;
    // Both act only for the latest request.
    void startRefreshTimer(Request request);
    void stopRefreshTimer(Request request);
    void stopRefreshTimer();
    // Tells the observers unless a newer request was made meanwhile.
    void tellEnabled(bool enabled, Request request);
    void tellFailure(Request request);

    platform::Guarded<std::vector<std::string>> servers_;
    platform::Guarded<platform::TimerHandle> refreshTimer_;
    platform::Guarded<std::weak_ptr<helper::KillSwitchControl>> killSwitchControl_;
    tessary::ObserviationHandler<KillSwitchObserver> observiationHandler_;
    // The helper's last answer, for a question it cannot answer.
    platform::Guarded<bool> lastAnswer_;

    // Counts the enables and disables; a re-check starts or stops under it.
    mutable std::mutex requestMutex_;
    Request request_ = 0;
};

}  // namespace haltren
