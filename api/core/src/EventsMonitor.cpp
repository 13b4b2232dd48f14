/*
 * Polls the backend for events, shows them to the observers and then reports them as completed.
 * Polling is a chain, not a repeating timer: a fetch is scheduled after the interval, and the next
 * one is scheduled when its answer, or the answer to the completion report, has arrived. The
 * token, the interval and the started flag are guarded by mutex_, which is released before
 * requests are sent or observers called. The request handlers hold the monitor weakly, so one that
 * is gone ends the chain.
 */
#include "parlon/EventsMonitor.h"

#include <charconv>
#include <map>
#include <cmath>
#include <utility>

#include "platform/describe/Describe.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/json/Json.h"

namespace parlon {

namespace {

constexpr std::string_view kEventsLinePrefix = "(❍ᴥ❍ʋ) (❍ᴥ❍ʋ) (❍ᴥ❍ʋ) (❍ᴥ❍ʋ) ";

// The interval a "refresh-time" value gives, when it gives one.
std::optional<double> eventsRefreshSeconds(const std::string& text) {
    double seconds = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    // The whole text must be a finite number above zero. "30" and "1.5" are taken; "30s" is
    // refused because parsing stops before the end, "inf" because it is not finite, and "0" and
    // "-5" because they would leave no wait.
    if (error != std::errc() || stop != end || !std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
}

// The events as their JSON text: the log keeps what the backend sent.
std::string eventsDescription(const std::optional<std::vector<Event>>& events) {
    if (!events) return "nil";
    // A failure to encode shows as an empty list, so "[]" in the log does not prove that no events
    // came.
    const auto text = platform::json::encodeString(*events);
    return text ? *text : "[]";
}

// The error, the error body's entries and the answer's header fields, as one failure line shows them.
std::string eventsFailureDescription(const platform::Error& error,
                                     const std::optional<std::vector<codrel::ErrorResponse>>& entries,
                                     const std::optional<codrel::HeaderFields>& headers) {
    std::optional<std::vector<platform::Error>> errors;
    // Missing entries and an empty list stay distinct, since only present entries create the
    // vector.
    if (entries) {
        errors.emplace();
        for (const auto& entry : *entries) errors->push_back(platform::Error::from(entry));
    }
    std::optional<std::map<std::string, std::string>> fields;
    if (headers) {
        fields.emplace();
        for (const auto& field : headers->merged()) fields->emplace(field.name, field.value);
    }
    return platform::describe(error) + ", " + platform::describe(errors) + ", " + platform::describe(fields);
}

}  // namespace

std::shared_ptr<EventsMonitor> EventsMonitor::create(std::shared_ptr<APIExecutor> executor, double refreshInterval) {
    return std::make_shared<EventsMonitor>(Private(), std::move(executor), refreshInterval);
}

EventsMonitor::EventsMonitor(Private, std::shared_ptr<APIExecutor> executor, double refreshInterval)
    : executor_(std::move(executor)),
      scheduler_(Scheduler::create(platform::DispatchQueue::serial("Scheduler"))),
      refreshInterval_(refreshInterval) {}

bool EventsMonitor::start() {
    std::lock_guard lock(mutex_);
    // A second start would add a second chain of fetches beside the first, so it is refused.
    if (isStarted_) return false;
    isStarted_ = true;
    // The first fetch comes after one full interval, not at once.
    scheduleFetchLocked();
    return true;
}

void EventsMonitor::stop() {
    std::lock_guard lock(mutex_);
    scheduler_->stop();
    // A request already sent is not cancelled and its events still reach the observers, but
    // scheduleNextFetch() sees the flag down and schedules nothing more.
    isStarted_ = false;
}

std::optional<std::string> EventsMonitor::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void EventsMonitor::setToken(std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

bool EventsMonitor::isStarted() const {
    std::lock_guard lock(mutex_);
    return isStarted_;
}

double EventsMonitor::refreshInterval() const {
    std::lock_guard lock(mutex_);
    return refreshInterval_;
}

// The caller must hold mutex_, because the interval is read here.
void EventsMonitor::scheduleFetchLocked() {
    // The scheduler's lock and the timer service's are taken under ours; neither calls out.
    scheduler_->schedule(Scheduler::Schedule::after(refreshInterval_), [weak = weak_from_this()] {
        if (const auto monitor = weak.lock()) monitor->fetch();
    });
}

void EventsMonitor::scheduleNextFetch() {
    std::lock_guard lock(mutex_);
    // The flag is checked under the same lock that stop() takes, so a stop that came first cannot
    // be undone by a late answer.
    if (isStarted_) scheduleFetchLocked();
}

void EventsMonitor::fetch() {
    // Takes a copy, so the request goes out without the lock and a later setToken() affects only
    // later requests.
    const auto token = this->token();
    if (!token) return;
    const std::weak_ptr<EventsMonitor> weak = weak_from_this();
    executor_->fetchEvents(
        *token,
        [weak](std::optional<std::vector<Event>> events, std::optional<codrel::HeaderFields> headers) {
            if (const auto monitor = weak.lock()) monitor->didFetch(std::move(events), headers);
        },
        [weak](platform::Error error, std::optional<std::vector<codrel::ErrorResponse>> entries,
               std::optional<codrel::HeaderFields> headers) {
            const auto monitor = weak.lock();
            if (!monitor) return;
            log(std::string(kEventsLinePrefix) + "Fetch error " +
                eventsFailureDescription(error, entries, headers));
            // A failed fetch is tried again after the normal interval, with no limit on attempts
            // and no growing delay.
            monitor->scheduleNextFetch();
        });
}

void EventsMonitor::didFetch(std::optional<std::vector<Event>> events,
                             const std::optional<codrel::HeaderFields>& headers) {
    log(std::string(kEventsLinePrefix) + "Fetch:" + eventsDescription(events));
    // Comes before any scheduling, so an interval sent with this answer already applies to the
    // next fetch.
    readRefreshInterval(headers);
    // With nothing to report as completed, the next fetch is scheduled directly.
    if (!events || events->empty()) {
        scheduleNextFetch();
        return;
    }
    // Observers get the events before the backend is told they are completed. The list is passed
    // by reference and lives until this method returns.
    notifyObservers([this, &events](EventsObserver& observer) { observer.eventsMonitor(*this, *events); });
    complete(*events);
}

void EventsMonitor::readRefreshInterval(const std::optional<codrel::HeaderFields>& headers) {
    if (!headers) return;
    const auto text = headers->value(kRefreshIntervalHeaderKey);
    if (!text) return;
    const auto seconds = eventsRefreshSeconds(*text);
    // A missing or refused value leaves the last interval in force.
    if (!seconds) return;
    std::lock_guard lock(mutex_);
    // The new interval outlasts this answer: it holds through a stop and a new start until another
    // header replaces it.
    refreshInterval_ = *seconds;
}

void EventsMonitor::complete(const std::vector<Event>& events) {
    // Read again, because an observer may have changed the token since the fetch.
    const auto token = this->token();
    if (!token) return;
    std::vector<std::int64_t> ids;
    ids.reserve(events.size());
    for (const auto& event : events) ids.push_back(event.id);
    const std::weak_ptr<EventsMonitor> weak = weak_from_this();
    executor_->completeEvents(
        ids, *token,
        [weak](std::optional<codrel::MessageResponse> response, std::optional<codrel::HeaderFields>) {
            const auto monitor = weak.lock();
            if (!monitor) return;
            log(std::string(kEventsLinePrefix) + "Complete:" +
                platform::describe(response ? std::optional(response->message) : std::nullopt));
            // The next fetch waits for this answer, so within the chain it does not overtake the
            // completion report.
            monitor->scheduleNextFetch();
        },
        [weak](platform::Error error, std::optional<std::vector<codrel::ErrorResponse>> entries,
               std::optional<codrel::HeaderFields> headers) {
            const auto monitor = weak.lock();
            if (!monitor) return;
            log(std::string(kEventsLinePrefix) + "Complete error " +
                eventsFailureDescription(error, entries, headers));
            // A failed report is not sent again from here; polling simply goes on.
            monitor->scheduleNextFetch();
        });
}

}  // namespace parlon
