/*
 * Implements the session delegate as a recorder with a few scripted reactions. Callbacks copy what
 * they need into a separate recorder per kind, which the tests read afterwards; order is therefore
 * kept within a kind, not between kinds. Callbacks that expect an answer get it from inside the
 * call, except a challenge that is scripted to stay open.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TransportProbes.h"
#include "platform/urlsession/URLSessionDelegate.h"
#include "platform/urlsession/URLSessionTask.h"
#include "testbed/Recorder.h"

namespace urlsession_tests {

// Records every callback it gets, in order; answers challenges with a scripted disposition.
class RecordingDelegate : public platform::URLSessionDelegate {
public:
    // The pair of absolute URLs and the status that joined them: from is the URL of the redirect
    // response, to that of the new request.
    struct Redirect {
        std::string from;
        int status = 0;
        std::string to;
    };
    // Keeps the calling thread too, so a test can check where the challenge was delivered.
    struct Challenge {
        platform::URLAuthenticationChallenge challenge;
        std::thread::id thread;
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
        // Recorded before answering, because the answer may let the request finish and the test
        // look at the list; an unanswered challenge is recorded as well.
        challenges.record({challenge, std::this_thread::get_id()});
        if (challengeAnswer) {
            completion(*challengeAnswer);
        }
    }
    // Only observes the redirect; there is no completion to call and the new request is left as it
    // is.
    void willPerformHTTPRedirection(const SessionPtr&, const TaskPtr&,
                                    const platform::HTTPURLResponse& response,
                                    const platform::URLRequest& newRequest) override {
        redirects.record(
            {response.url().absoluteString(), response.statusCode(), newRequest.url().absoluteString()});
    }
    void didSendBodyData(const SessionPtr&, const TaskPtr&, std::int64_t sent, std::int64_t totalSent,
                         std::int64_t expected) override {
        progress.record({sent, totalSent, expected});
    }
    // The response is let through whatever its status, so body data can follow.
    void didReceiveResponse(
        const SessionPtr&, const TaskPtr&, const platform::HTTPURLResponse& response,
        std::function<void(platform::URLSessionResponseDisposition)> completion) override {
        responses.record(response.statusCode());
        completion(platform::URLSessionResponseDisposition::allow);
    }
    void didReceiveData(const SessionPtr&, const TaskPtr& task, const Bytes& data) override {
        // The bytes are copied together with the task identifier, so chunks of several tasks can
        // be told apart.
        chunks.record({task->taskIdentifier(), std::string(data.begin(), data.end())});
        // Called after recording, so the count includes the current chunk and is 1 for the first
        // when one delegate serves one task. The count runs across all tasks of this delegate.
        if (onData) {
            // Delegate callbacks come one at a time: the count is this chunk's.
            onData(chunks.count());
        }
    }
    void didCompleteWithError(const SessionPtr&, const TaskPtr& task,
                              const std::optional<platform::Error>& error) override {
        completions.record({task->taskIdentifier(), error});
    }

    // Optional hook that runs inside didReceiveData; a hook that blocks also holds up that
    // callback. Set it before data can arrive.
    std::function<void(std::size_t chunkCount)> onData;

    testbed::Recorder<Challenge> challenges;
    testbed::Recorder<Redirect> redirects;
    testbed::Recorder<Progress> progress;
    testbed::Recorder<int> responses;
    testbed::Recorder<std::pair<std::uint64_t, std::string>> chunks;
    testbed::Recorder<std::pair<std::uint64_t, std::optional<platform::Error>>> completions;
};

}  // namespace urlsession_tests
