#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "parlon/DateFetcher.h"

namespace parlon {

// A trusted current time: the first "Date" that one of the time sources returns, asking them in
// order and waiting for each up to `wait`; the local clock when none gives one.
class BaseTimeProvider : public DateFetcher {
public:
    static constexpr std::chrono::seconds kDefaultWait{5};

    static std::shared_ptr<BaseTimeProvider> create(const std::vector<std::string>& urls,
                                                     std::chrono::nanoseconds wait = kDefaultWait);

    BaseTimeProvider(Private, const std::vector<std::string>& urls, std::chrono::nanoseconds wait);

    // The sources the program was built with (the build setting PARLON_TIME_SOURCES).
    static std::vector<std::string> defaultTimeSources();

    // Seconds since 1970-01-01 UTC. Blocks the caller while it probes: never call it on the
    // session's callback queue, whose answers it waits for. The waits are timers of the timer
    // service, so a virtual clock ends them. Answers that come after it returned are ignored.
    double currentTime() const;

    std::chrono::nanoseconds wait() const { return wait_; }

private:
    const std::chrono::nanoseconds wait_;
};

}  // namespace parlon
