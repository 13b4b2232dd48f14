/*
 * Holds the list of analytics back-ends, starts them together under one time limit and passes
 * events to them in list order. Interface and engine events meet in one fan-out, the engine's
 * wrapped first as an analytics event, while trace lines go to the footprint storage instead. A
 * mutex guards the list, and callers work on a copy of it.
 */
#include "tavrin/AnalyticsManager.h"

#include <atomic>

#include "bedrune/Logger.h"
#include "facetta/CoreEvent.h"
#include "platform/dispatch/DispatchGroup.h"
#include "tavrin/EngineAnalyticEvent.h"
#include "tavrin/Watchman.h"

namespace tavrin {

// An event without measurements gives an empty map, not an absent one.
std::optional<std::map<std::string, int>> EngineAnalyticEvent::measurements() const {
    std::map<std::string, int> values;
    for (const auto& [key, value] : event_.measurements) values.emplace(key, static_cast<int>(value));
    return values;
}

std::shared_ptr<AnalyticsManager> AnalyticsManager::shared() {
    static const std::shared_ptr<AnalyticsManager> instance = create(Watchman::shared());
    return instance;
}

std::shared_ptr<AnalyticsManager> AnalyticsManager::create(std::shared_ptr<Watchman> watchman) {
    return std::make_shared<AnalyticsManager>(Private{}, std::move(watchman));
}

AnalyticsManager::AnalyticsManager(Private, std::shared_ptr<Watchman> watchman)
    : watchman_(std::move(watchman)) {}

std::vector<Analyzer> AnalyticsManager::managers() const {
    std::lock_guard lock(mutex_);
    return managers_;
}

// An empty list does not count as the first: a later call can still fill it.
void AnalyticsManager::setup(std::vector<Analyzer> managers) {
    std::lock_guard lock(mutex_);
    if (managers_.empty()) managers_ = std::move(managers);
}

void AnalyticsManager::start(std::function<void()> completion, std::chrono::milliseconds bound) {
    auto group = platform::DispatchGroup::create();
    for (const Analyzer& analyzer : managers()) {
        group->enter();
        // A back-end that reports ready twice must not unbalance the group.
        auto left = std::make_shared<std::atomic<bool>>(false);
        // The callback shares ownership of the group and the flag, so a back-end that becomes
        // ready after the bound still finds both alive.
        analyzer.start([group, left] {
            if (!left->exchange(true)) group->leave();
        });
    }
    if (!group->wait(bound))
        bedrune::Logger::log("[AnalyticsManager] Analytics did not start in time; going on");
    if (completion) completion();
}

void AnalyticsManager::send(const facetta::CoreEvent& event) { fanOut(event); }

void AnalyticsManager::record(const tessary::EngineEvent& event) { fanOut(EngineAnalyticEvent(event)); }

void AnalyticsManager::trace(std::string_view line) {
    watchman_->footprintStorage()->add(std::string(line), facetta::UITraceCategory::location);
}

void AnalyticsManager::fanOut(const facetta::AnalyticEvent& event) const {
    // Iterates over a copy, so the lock is not held while back-ends run and one of them may call
    // back into the sink.
    for (const Analyzer& analyzer : managers()) analyzer.send(event);
    bedrune::Logger::log("༼ つ ◕_◕ ༽つ ༼ つ ◕_◕ ༽つ ༼ つ ◕_◕ ༽つ ༼ つ ◕_◕ ༽つ " + event.name() + " ");
}

}  // namespace tavrin
