#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gorvath/VPNServerSource.h"
#include "testbed/Recorder.h"

namespace conduxa::testing {

// A configuration provider whose answers the test gives: every request waits until the test
// answers it (or is answered at once from `immediate` when set), and every end of a WireGuard
// session is counted and succeeds, unless the test makes them fail.
class ScriptedServerSource : public gorvath::VPNServerSource {
public:
    struct Request {
        std::string region;
        gorvath::ServerProtocol protocol;
    };
    using Result = gorvath::BackendResult<gorvath::VPNServer>;

    void fetchConfig(const std::string& region, const gorvath::ServerProtocol& protocol,
                     gorvath::BackendCompletion<gorvath::VPNServer> completion) override {
        std::function<Result(const std::string&)> immediate;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({region, protocol});
            completions_.push_back(completion);
            immediate = immediate_;
        }
        requested.record(region);
        if (immediate) completion(immediate(region));
    }

    void stopWireguardServer(StopCompletion completion) override {
        std::expected<bool, platform::Error> answer = true;
        {
            std::lock_guard lock(mutex_);
            if (stopError_) answer = std::unexpected(*stopError_);
        }
        wireguardStops.record(1);
        if (completion) completion(std::move(answer));
    }

    // Every later end of a WireGuard session fails with the error.
    void failStops(platform::Error error) {
        std::lock_guard lock(mutex_);
        stopError_ = std::move(error);
    }

    // Every later request is answered at once, on the requesting thread.
    void answerAlways(Result result) {
        answerEach([result](const std::string&) { return result; });
    }
    // Every later request is answered at once, on the requesting thread, with the answer for its region.
    void answerEach(std::function<Result(const std::string& region)> answer) {
        std::lock_guard lock(mutex_);
        immediate_ = std::move(answer);
    }
    // Answers the request of that index on the calling thread.
    void answer(std::size_t index, Result result) {
        gorvath::BackendCompletion<gorvath::VPNServer> completion;
        {
            std::lock_guard lock(mutex_);
            completion = completions_.at(index);
        }
        completion(std::move(result));
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    testbed::Recorder<std::string> requested;
    testbed::Recorder<int> wireguardStops;

private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<gorvath::BackendCompletion<gorvath::VPNServer>> completions_;
    std::function<Result(const std::string&)> immediate_;
    std::optional<platform::Error> stopError_;
};

// A server record with the given region, protocol text, addresses and endpoint.
inline gorvath::VPNServer server(std::string region, std::string protocol, std::vector<std::string> addresses = {},
                                 std::string endpoint = {}) {
    gorvath::VPNServer record;
    record.region = std::move(region);
    record.protocol = std::move(protocol);
    record.addresses = std::move(addresses);
    record.endpoint = std::move(endpoint);
    return record;
}

}  // namespace conduxa::testing
