#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TransportProbes.h"
#include "platform/urlsession/URLSessionDelegate.h"
#include "platform/urlsession/URLSessionTask.h"

namespace urlsession_tests {

// Records every callback it gets, in order; answers challenges with a scripted disposition.
class RecordingDelegate : public platform::URLSessionDelegate {
public:
    struct Redirect {
        std::string from;
        int status = 0;
        std::string to;
    };
    struct Progress {
        std::int64_t sent = 0;
        std::int64_t totalSent = 0;
        std::int64_t expected = 0;
    };

    // No value: never answer the challenge.
    std::optional<platform::URLSessionAuthChallengeDisposition> challengeAnswer =
        platform::URLSessionAuthChallengeDisposition::performDefaultHandling;

    void didReceiveChallenge(
        const SessionPtr&, const platform::URLAuthenticationChallenge& challenge,
        std::function<void(platform::URLSessionAuthChallengeDisposition)> completion) override {
        record([&] {
            challenges.push_back(challenge);
            challengeThreads.push_back(std::this_thread::get_id());
        });
        if (challengeAnswer) {
            completion(*challengeAnswer);
        }
    }
    void willPerformHTTPRedirection(const SessionPtr&, const TaskPtr&,
                                    const platform::HTTPURLResponse& response,
                                    const platform::URLRequest& newRequest) override {
        record([&] {
            redirects.push_back(
                {response.url().absoluteString(), response.statusCode(), newRequest.url().absoluteString()});
        });
    }
    void didSendBodyData(const SessionPtr&, const TaskPtr&, std::int64_t sent, std::int64_t totalSent,
                         std::int64_t expected) override {
        record([&] { progress.push_back({sent, totalSent, expected}); });
    }
    void didReceiveResponse(
        const SessionPtr&, const TaskPtr&, const platform::HTTPURLResponse& response,
        std::function<void(platform::URLSessionResponseDisposition)> completion) override {
        record([&] { responses.push_back(response.statusCode()); });
        completion(platform::URLSessionResponseDisposition::allow);
    }
    void didReceiveData(const SessionPtr&, const TaskPtr& task, const Bytes& data) override {
        std::size_t count = 0;
        record([&] {
            chunks.emplace_back(task->taskIdentifier(), std::string(data.begin(), data.end()));
            count = chunks.size();
        });
        if (onData) {
            onData(count);
        }
    }
    void didCompleteWithError(const SessionPtr&, const TaskPtr& task,
                              const std::optional<platform::Error>& error) override {
        record([&] { completions.emplace_back(task->taskIdentifier(), error); });
    }

    // Waits (bounded) until the predicate holds over the recorded state.
    bool waitUntil(const std::function<bool()>& predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWait, predicate);
    }

    std::function<void(std::size_t chunkCount)> onData;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<platform::URLAuthenticationChallenge> challenges;
    std::vector<std::thread::id> challengeThreads;
    std::vector<Redirect> redirects;
    std::vector<Progress> progress;
    std::vector<int> responses;
    std::vector<std::pair<std::uint64_t, std::string>> chunks;
    std::vector<std::pair<std::uint64_t, std::optional<platform::Error>>> completions;

private:
    template <class F>
    void record(F&& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

}  // namespace urlsession_tests
