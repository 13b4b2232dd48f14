#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "facetta/UIAnalitycsManagement.h"
#include "tavrin/Analyzer.h"
#include "tessary/EventsRecorderDelegate.h"

namespace tavrin {

class Watchman;

// The one analytics sink of the process: fans every event of the interface and the engine out to
// the analytics back-ends, and files the interface's trace lines as footprints.
class AnalyticsManager final : public facetta::UIAnalitycsManagement, public tessary::EventsRecorderDelegate {
    struct Private {
        explicit Private() = default;
    };

public:
    // How long a start waits for the back-ends: an outside client that never reports ready must
    // not hold up the program's start.
    static constexpr std::chrono::seconds kStartBound{3};

    static std::shared_ptr<AnalyticsManager> shared();
    static std::shared_ptr<AnalyticsManager> create(std::shared_ptr<Watchman> watchman);

    AnalyticsManager(Private, std::shared_ptr<Watchman> watchman);

    std::vector<Analyzer> managers() const;
    // Only the first list counts: later ones are ignored.
    void setup(std::vector<Analyzer> managers);

    // Starts every back-end and waits, on the calling thread, until all are ready or the bound has
    // passed; then calls the completion, exactly once.
    void start(
        std::function<void()> completion,
        std::chrono::milliseconds bound = std::chrono::duration_cast<std::chrono::milliseconds>(kStartBound));

    void send(const facetta::CoreEvent& event) override;
    void trace(std::string_view line) override;
    void record(const tessary::EngineEvent& event) override;

private:
    void fanOut(const facetta::AnalyticEvent& event) const;

    const std::shared_ptr<Watchman> watchman_;
    mutable std::mutex mutex_;
    std::vector<Analyzer> managers_;
};

}  // namespace tavrin
