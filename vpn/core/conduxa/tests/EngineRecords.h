/*
 * Swaps the process-wide breadcrumb tracker and event delegate for recording ones for as long as
 * an object of the class lives. The constructor saves what was installed and the destructor puts
 * it back, so objects whose lifetimes overlap must be destroyed in reverse order of creation.
 * Tests read the captured values through events() and breadcrumbs().
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "testbed/Recorder.h"
#include "tessary/EngineEvent.h"
#include "tessary/EventsRecorder.h"
#include "tessary/EventsRecorderDelegate.h"
#include "tessary/ExceptionTrackingContainer.h"

namespace conduxa::testing {

// A breadcrumb as the tracker received it.
struct Breadcrumb {
    std::string text;
    tessary::EventCategory category;
    std::optional<tessary::ErrorsTracking::Data> data;
    // Text, category and data must all match, so a test can compare a whole breadcrumb with the
    // expected one.
    bool operator==(const Breadcrumb&) const = default;
};

// Captures the engine events and breadcrumbs of one test; the process's own are restored after.
class EngineRecords {
public:
    EngineRecords() {
        // The old tracker and delegate are read before the new ones are set; otherwise the
        // destructor would restore the recording ones.
        previousTracker_ = tessary::ExceptionTrackingContainer::saved();
        previousDelegate_ = tessary::EventsRecorder::shared()->delegate();
        tessary::ExceptionTrackingContainer::setSaved(tracker_);
        tessary::EventsRecorder::shared()->setDelegate(delegate_);
    }
    ~EngineRecords() {
        tessary::ExceptionTrackingContainer::setSaved(previousTracker_);
        tessary::EventsRecorder::shared()->setDelegate(previousDelegate_);
    }
    // A copy's destructor would reinstall the previous tracker and delegate while the original is
    // still capturing.
    EngineRecords(const EngineRecords&) = delete;
    EngineRecords& operator=(const EngineRecords&) = delete;

    testbed::Recorder<tessary::EngineEvent>& events() { return delegate_->events; }
    testbed::Recorder<Breadcrumb>& breadcrumbs() { return tracker_->breadcrumbs; }
    // Counts exact matches of the text, not lines that merely contain it.
    std::size_t breadcrumbCount(const std::string& text) {
        std::size_t count = 0;
        for (const auto& crumb : breadcrumbs().values()) count += crumb.text == text ? 1 : 0;
        return count;
    }

private:
    struct Delegate : tessary::EventsRecorderDelegate {
        void record(const tessary::EngineEvent& event) override { events.record(event); }
        testbed::Recorder<tessary::EngineEvent> events;
    };
    struct Tracker : tessary::ErrorsTracking {
        // Errors sent to the tracker are dropped; only breadcrumbs are kept.
        void record(const platform::Error&, const std::optional<Data>&) override {}
        void addInfo(const std::string& text, tessary::EventCategory category, const std::optional<Data>& data) override {
            breadcrumbs.record({text, category, data});
        }
        testbed::Recorder<Breadcrumb> breadcrumbs;
    };

    // Built by member initialisers, so both objects exist before the constructor's body installs
    // them.
    std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
    std::shared_ptr<Tracker> tracker_ = std::make_shared<Tracker>();
    std::shared_ptr<tessary::ErrorsTracking> previousTracker_;
    std::shared_ptr<tessary::EventsRecorderDelegate> previousDelegate_;
};

}  // namespace conduxa::testing
