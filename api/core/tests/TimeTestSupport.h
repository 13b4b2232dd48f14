#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"
#include "bedrune/Iso8601Full.h"
#include "parlon/BaseTimeProvider.h"
#include "parlon/ExceptionHandling.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/ClosedPort.h"
#include "testbed/HttpTestServer.h"

namespace parlon::test {

// A moment as seconds since 1970.
inline double seconds(std::chrono::system_clock::time_point date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}
inline std::chrono::system_clock::time_point dateAt(double secondsSince1970) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(secondsSince1970)));
}

// A plain-HTTP time source on loopback at "/ncsi.txt". It answers with the "Date" header the
// test sets (none when absent), or holds its answer at a gate.
class TimeSource {
public:
    explicit TimeSource(std::optional<std::string> date) : state_(std::make_shared<State>()) {
        state_->date = std::move(date);
        server_.on("GET", "/ncsi.txt", [state = state_](const testbed::RecordedRequest&) {
            if (state->held) state->gate.wait();
            std::lock_guard lock(state->mutex);
            testbed::TestResponse response{.status = 200, .body = "Microsoft NCSI"};
            if (state->date) response.headers.emplace_back("date", *state->date);
            return response;
        });
    }
    ~TimeSource() { state_->gate.open(); }

    // "Sun, 06 Nov 1994 08:49:37 +0000" for the moment.
    static std::string httpDate(double secondsSince1970) { return bedrune::iso8601Full::format(dateAt(secondsSince1970)); }

    void setDate(std::optional<std::string> date) {
        std::lock_guard lock(state_->mutex);
        state_->date = std::move(date);
    }
    // Answers wait until release().
    void hold() { state_->held = true; }
    void release() { state_->gate.open(); }

    std::string url() const { return server_.url("/ncsi.txt"); }
    std::size_t requestCount() const { return server_.requestCount(); }
    bool waitForRequests(std::size_t count) const { return server_.waitForRequests(count); }

private:
    struct State {
        std::mutex mutex;
        std::optional<std::string> date;
        std::atomic<bool> held{false};
        Gate gate;
    };
    std::shared_ptr<State> state_;
    testbed::HttpTestServer server_;
};

inline std::string closedSource() {
    return "http://127.0.0.1:" + std::to_string(testbed::closedLoopbackPort()) + "/";
}

// What the exception handler received.
class RecordingExceptionHandler : public ExceptionHandling {
public:
    struct Report {
        platform::Error error;
        UserInfo userInfo;
    };

    void handle(const platform::Error& error, const UserInfo& userInfo) override { reports_->record({error, userInfo}); }
    void handle(const platform::Error& error) override { reports_->record({error, {}}); }

    std::vector<Report> reports() const { return reports_->values(); }
    // Outlives the handler, for checking that a released one hears nothing.
    std::shared_ptr<testbed::Recorder<Report>> recorder() const { return reports_; }

private:
    std::shared_ptr<testbed::Recorder<Report>> reports_ = std::make_shared<testbed::Recorder<Report>>();
};

// Runs `currentTime()` on a thread of its own, as the program's callers block in it, and ends the
// wait for a silent first source by moving the virtual clock past it once that source was asked
// (again later, should the wait not have been armed yet). Sources after it must answer.
inline std::optional<double> currentTimeAfterSilence(const BaseTimeProvider& provider, const TimeSource& silent,
                                                     platform::ScopedVirtualClock& clock) {
    auto result = std::async(std::launch::async, [&provider] { return provider.currentTime(); });
    if (!silent.waitForRequests(1)) return std::nullopt;
    for (int round = 0; round < 10; ++round) {
        clock.advance(provider.wait());
        if (result.wait_for(std::chrono::seconds(3)) == std::future_status::ready) return result.get();
    }
    return std::nullopt;
}

}  // namespace parlon::test
