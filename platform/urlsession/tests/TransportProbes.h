#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/urlsession/URLError.h"
#include "platform/urlsession/URLSession.h"
#include "testbed/ClosedPort.h"
#include "testbed/Recorder.h"

namespace urlsession_tests {

using namespace std::chrono_literals;

inline constexpr auto kWait = std::chrono::seconds(20);

inline platform::URLRequest requestFor(
    const std::string& text, platform::URLRequest::Seconds timeout = platform::URLRequest::Seconds(10)) {
    auto url = platform::URL::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return platform::URLRequest(*url, platform::URLRequestCachePolicy::useProtocolCachePolicy, timeout);
}

// What one completion handler received, and how often it ran.
class CompletionProbe {
public:
    struct Outcome {
        std::optional<std::vector<std::uint8_t>> data;
        std::optional<platform::HTTPURLResponse> response;
        std::optional<platform::Error> error;
        std::thread::id thread;
    };

    platform::URLSession::CompletionHandler handler() {
        return [this](std::optional<std::vector<std::uint8_t>> data,
                      std::optional<platform::HTTPURLResponse> response,
                      std::optional<platform::Error> error) {
            outcomes_.record(
                Outcome{std::move(data), std::move(response), std::move(error), std::this_thread::get_id()});
        };
    }

    // The outcome once the handler ran; fails the test when it does not within the bound.
    Outcome await() {
        const bool ran = outcomes_.waitForCount(1, kWait);
        EXPECT_TRUE(ran) << "the completion handler did not run";
        return ran ? outcomes_.values().back() : Outcome{};
    }

    int calls() const { return static_cast<int>(outcomes_.count()); }

private:
    testbed::Recorder<Outcome> outcomes_;
};

inline std::string text(const std::optional<std::vector<std::uint8_t>>& data) {
    return data ? std::string(data->begin(), data->end()) : std::string();
}

inline std::int64_t codeOf(const std::optional<platform::Error>& error) {
    if (!error) {
        return 0;
    }
    EXPECT_EQ(error->domain(), platform::kURLErrorDomain);
    return error->code();
}

// A TCP socket on 127.0.0.1 that listens and never accepts: connections complete in the
// kernel's backlog and then hear nothing.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

using testbed::closedLoopbackPort;

}  // namespace urlsession_tests
