/*
 * Lets a test decide when an events poll or an acknowledgement is answered, and at what time on
 * the clock. The executor stores the handlers of a call, records the call and returns without
 * answering. The test sees the record, moves the clock if it wants to, and then runs the stored
 * handler through one of the answer methods on its own thread.
 */
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codrel/MessageResponse.h"
#include "parlon/APIExecutor.h"
#include "platform/dispatch/TimerService.h"
#include "testbed/Recorder.h"

namespace parlon::test {

// Seconds on the timer service's clock since the test began.
class ClockReading {
public:
    double seconds() const {
        return std::chrono::duration<double>(platform::TimerService::shared().now() - start_).count();
    }

private:
    // Taken at construction, so a fixture must install its virtual clock before it creates a
    // reading or an executor that holds one.
    std::chrono::steady_clock::time_point start_ = platform::TimerService::shared().now();
};

// An API executor whose two event routes answer only when the test says so; every call is
// recorded with the clock's reading, synchronously, on the caller's thread.
class ScriptedEventsExecutor : public APIExecutor {
public:
    struct Fetch {
        double at = 0;
        std::string token;
    };
    struct Completion {
        std::vector<std::int64_t> ids;
        std::string token;
    };

    static std::shared_ptr<ScriptedEventsExecutor> create() {
        return std::make_shared<ScriptedEventsExecutor>(Private());
    }
    explicit ScriptedEventsExecutor(Private key) : APIExecutor(key, {}, std::nullopt, codrel::PinningMode::none()) {}

    Task fetchEvents(const std::string& token, APIExecutor::Completion<std::vector<Event>> completion,
                     ErrorHandler errorHandler) override {
        {
            // The handlers are stored before the call is recorded. A test that waits on the
            // recorder may answer at once and must find them in place. A newer poll replaces the
            // handlers of an unanswered one.
            std::lock_guard lock(mutex_);
            fetchCompletion_ = std::move(completion);
            fetchError_ = std::move(errorHandler);
        }
        fetches.record({clock_.seconds(), token});
        return nullptr;
    }

    Task completeEvents(const std::vector<std::int64_t>& ids, const std::string& token,
                        APIExecutor::Completion<codrel::MessageResponse> completion,
                        ErrorHandler errorHandler) override {
        {
            std::lock_guard lock(mutex_);
            completeCompletion_ = std::move(completion);
            completeError_ = std::move(errorHandler);
        }
        completions.record({ids, token});
        return nullptr;
    }

    // Answers the latest poll, as the request layer would on its callback thread.
    void answerFetch(std::vector<Event> events, codrel::HeaderFields headers = {}) {
        take(fetchCompletion_)(std::move(events), std::move(headers));
    }
    void failFetch(platform::Error error) { take(fetchError_)(std::move(error), std::nullopt, std::nullopt); }
    void answerCompletion() { take(completeCompletion_)(codrel::MessageResponse{"ok"}, codrel::HeaderFields{}); }

    testbed::Recorder<Fetch> fetches;
    testbed::Recorder<Completion> completions;

private:
    template <class F>
    F take(F& handler) {
        // Moves the handler out and leaves an empty one, so a call is answered at most once. The
        // lock ends before the caller runs the handler, which may therefore call back into this
        // executor on the same thread.
        std::lock_guard lock(mutex_);
        return std::exchange(handler, {});
    }

    ClockReading clock_;
    std::mutex mutex_;
    APIExecutor::Completion<std::vector<Event>> fetchCompletion_;
    ErrorHandler fetchError_;
    APIExecutor::Completion<codrel::MessageResponse> completeCompletion_;
    ErrorHandler completeError_;
};

}  // namespace parlon::test
