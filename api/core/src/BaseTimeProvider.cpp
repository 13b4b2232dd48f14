#include "parlon/BaseTimeProvider.h"

#include <atomic>

#include "ParlonTimeSources.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/TimerService.h"

namespace parlon {

namespace {

// What every probe of one `currentTime()` shares. The probes' completions hold it, so an answer
// that comes after its wait writes here and nowhere else; once the call has returned, none is
// taken.
struct ProbeState {
    std::atomic<double> value{0};
    std::atomic<bool> finished{false};
};

double secondsSince1970(std::chrono::system_clock::time_point date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

}  // namespace

std::shared_ptr<BaseTimeProvider> BaseTimeProvider::create(const std::vector<std::string>& urls,
                                                           std::chrono::nanoseconds wait) {
    return std::make_shared<BaseTimeProvider>(Private(), urls, wait);
}

BaseTimeProvider::BaseTimeProvider(Private key, const std::vector<std::string>& urls, std::chrono::nanoseconds wait)
    : DateFetcher(key, urls), wait_(wait) {}

std::vector<std::string> BaseTimeProvider::defaultTimeSources() {
    std::vector<std::string> sources;
    const std::string_view text = PARLON_TIME_SOURCES_TEXT;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(';', start), text.size());
        if (end > start) sources.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return sources;
}

double BaseTimeProvider::currentTime() const {
    const auto state = std::make_shared<ProbeState>();
    for (const auto& executor : executors()) {
        // The answer and the end of the wait both signal; the first one ends the wait.
        const auto semaphore = platform::DispatchSemaphore::create(0);
        executor->fetchDate([state, semaphore](std::optional<DateOutput> output) {
            if (output && output->date && !state->finished.load()) state->value.store(secondsSince1970(*output->date));
            semaphore->signal();
        });
        auto timer = platform::TimerService::shared().schedule(wait_, std::nullopt, platform::DispatchQueue::global(),
                                                               [semaphore] { semaphore->signal(); });
        semaphore->wait();
        timer.cancel();
        if (state->value.load() > 0) break;
    }
    state->finished.store(true);
    const double value = state->value.load();
    if (value >= 1) return value;
    return secondsSince1970(platform::TimerService::shared().wallNow());
}

}  // namespace parlon
