#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "bedrune/Observable.h"
#include "codrel/MessageResponse.h"
#include "codrel/ResponseHandlers.h"
#include "parlon/APIExecutor.h"
#include "parlon/Event.h"
#include "parlon/EventsMonitoring.h"
#include "parlon/EventsObserver.h"
#include "parlon/Scheduler.h"

namespace parlon {

// Polls the backend's events while started: waits the refresh interval, fetches, hands any
// events to the observers, acknowledges them by id, and waits again. The backend sets the
// interval with the "refresh-time" header of its answers. One timer or one request at a time.
//
// Answers that arrive after `stop()` schedule nothing, so a poll in flight does not resume
// polling; a poll without a token ends the cycle.
class EventsMonitor : public bedrune::Loggable<EventsMonitor>,
                      public bedrune::Observable<EventsObserver>,
                      public EventsMonitoring,
                      public std::enable_shared_from_this<EventsMonitor> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "EventsMonitor";
    static constexpr std::string_view kRefreshIntervalHeaderKey = "refresh-time";

    // Made stopped, without a token; its scheduler runs on a serial queue "Scheduler".
    static std::shared_ptr<EventsMonitor> create(std::shared_ptr<APIExecutor> executor, double refreshInterval);

    EventsMonitor(Private, std::shared_ptr<APIExecutor> executor, double refreshInterval);
    EventsMonitor(const EventsMonitor&) = delete;
    EventsMonitor& operator=(const EventsMonitor&) = delete;

    // True when this call started polling, false when it was already started.
    bool start();
    // Cancels the pending poll and marks the monitor stopped; the token stays.
    void stop();

    std::optional<std::string> token() const;
    void setToken(std::optional<std::string> token);
    bool isStarted() const;
    double refreshInterval() const;
    const std::shared_ptr<APIExecutor>& executor() const { return executor_; }
    const std::shared_ptr<Scheduler>& scheduler() const { return scheduler_; }

private:
    void fetch();
    void complete(const std::vector<Event>& events);
    void didFetch(std::optional<std::vector<Event>> events, const std::optional<codrel::HeaderFields>& headers);
    // A "refresh-time" that is a finite number of seconds above zero becomes the interval;
    // anything else leaves it, so a bad header never makes the polls follow each other at once.
    void readRefreshInterval(const std::optional<codrel::HeaderFields>& headers);
    // The next poll after the interval, only while started.
    void scheduleNextFetch();
    void scheduleFetchLocked();

    const std::shared_ptr<APIExecutor> executor_;
    const std::shared_ptr<Scheduler> scheduler_;
    mutable std::mutex mutex_;
    double refreshInterval_;
    std::optional<std::string> token_;
    bool isStarted_ = false;
};

}  // namespace parlon
