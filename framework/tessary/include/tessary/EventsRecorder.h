#pragma once

#include <memory>
#include <mutex>

#include "tessary/EngineEvent.h"
#include "tessary/EventsRecorderDelegate.h"

namespace tessary {

// Passes the engine's analytics events to the delegate the application sets (held weakly);
// without a live delegate an event is dropped. The delegate is called on the recording thread.
class EventsRecorder {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<EventsRecorder> shared();

    explicit EventsRecorder(Private) {}

    std::shared_ptr<EventsRecorderDelegate> delegate() const;
    void setDelegate(std::weak_ptr<EventsRecorderDelegate> delegate);

    void record(const EngineEvent& event);

private:
    mutable std::mutex mutex_;
    std::weak_ptr<EventsRecorderDelegate> delegate_;
};

}  // namespace tessary
