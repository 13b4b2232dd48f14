#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ExecutorTestSupport.h"
#include "bedrune/Logger.h"
#include "bedrune/Stopwatch.h"
#include "parlon/AnalyticsExecutor.h"
#include "parlon/RequestManager.h"
#include "parlon/RequestManagerDelegate.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"

namespace parlon::test {

inline codrel::ExecutorConfiguration unpinned(const testbed::FakeBackend& backend) {
    return {backend.domain(), "Tavrin/1", codrel::PinningMode::none()};
}

inline std::shared_ptr<RequestManager> requestManager(const testbed::FakeBackend& backend) {
    return RequestManager::create(
        *AuthorizationExecutor::create(unpinned(backend), IdentifiedMetadata(deviceMetadata(), "udid-1")),
        *APIExecutor::create(unpinned(backend), deviceMetadata()),
        *AnalyticsExecutor::create(unpinned(backend), deviceMetadata()));
}

// The results a completion received, in order.
template <class T>
class Results {
public:
    RequestManager::Completion<T> completion() const {
        return [recorder = recorder_](NetworkEngineTypes::Result<T> result) { recorder->record(std::move(result)); };
    }
    bool waitForCount(std::size_t count) const { return recorder_->waitForCount(count, std::chrono::seconds(15)); }
    std::vector<NetworkEngineTypes::Result<T>> values() const { return recorder_->values(); }
    std::size_t count() const { return recorder_->count(); }

private:
    std::shared_ptr<testbed::Recorder<NetworkEngineTypes::Result<T>>> recorder_ =
        std::make_shared<testbed::Recorder<NetworkEngineTypes::Result<T>>>();
};

// The codes of a failure list, for comparing with a table.
inline std::vector<std::pair<std::string, std::int64_t>> codesOf(const std::vector<platform::Error>& errors) {
    std::vector<std::pair<std::string, std::int64_t>> codes;
    for (const auto& error : errors) codes.emplace_back(error.domain(), error.code());
    return codes;
}

// Records what a request manager tells, in order, as "headers", "failure" and "finish"; takes
// failures over when asked to and keeps their fail handlers.
class RecordingDelegate : public RequestManagerDelegate {
public:
    void requestDidReceiveHeaders(const std::optional<codrel::HeaderFields>&, RequestId) override {
        events_.record("headers");
    }
    bool handleFailure(const platform::Error&, RequestId, FailHandler failHandler) override {
        // Kept before the event is told, so that a test woken by the event finds it.
        if (takesOver_) {
            std::lock_guard lock(mutex_);
            failHandlers_.push_back(std::move(failHandler));
        }
        events_.record("handleFailure");
        return takesOver_;
    }
    void requestDidFinish(RequestId) override { events_.record("finish"); }

    void setTakesOver(bool takesOver) { takesOver_ = takesOver; }
    std::vector<FailHandler> failHandlers() const {
        std::lock_guard lock(mutex_);
        return failHandlers_;
    }
    std::vector<std::string> events() const { return events_.values(); }
    bool waitForEvents(std::size_t count) const { return events_.waitForCount(count, std::chrono::seconds(15)); }

private:
    testbed::Recorder<std::string> events_;
    std::atomic<bool> takesOver_{false};
    mutable std::mutex mutex_;
    std::vector<FailHandler> failHandlers_;
};

// A stopwatch the test moves by hand; a reset sets it back to zero and is counted.
class HandStopwatch : public bedrune::Stopwatch {
public:
    void reset() override {
        nanoseconds_ = 0;
        ++resets_;
    }
    std::uint64_t startTime() const override { return 0; }
    std::uint64_t nanoseconds() const override { return nanoseconds_; }

    void setSeconds(double seconds) { nanoseconds_ = static_cast<std::uint64_t>(seconds * 1e9); }
    int resets() const { return resets_; }

private:
    std::atomic<std::uint64_t> nanoseconds_{0};
    std::atomic<int> resets_{0};
};

// A gate that holds answers back until the test opens it (or the bound passes).
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Logging on, into a home of the test's own; the log's text for checks that secrets stay out.
class LoggedTest : public ::testing::Test {
protected:
    LoggedTest() {
        bedrune::Logger::resetForTesting();
        bedrune::Logger::makeLogging(true);
    }
    ~LoggedTest() override { bedrune::Logger::resetForTesting(); }

    static std::string logText() {
        const auto path = bedrune::Logger::shared()->filePath();
        if (!path) return {};
        std::ifstream file(*path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // None of the texts appears in the log.
    static void expectLogWithout(const std::vector<std::string>& secrets) {
        const auto text = logText();
        for (const auto& secret : secrets) {
            if (secret.empty()) continue;
            EXPECT_EQ(text.find(secret), std::string::npos) << "the log shows " << secret;
        }
    }

    testbed::ScopedHome home_;
};

}  // namespace parlon::test
