#include "SessionWorkers.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "URLSessionEngine.h"

namespace platform::detail {

namespace {

// A worker stops at once when asked, unless it waits for a delegate that no longer answers: the
// exit is not held up for that.
constexpr auto kExitWaitBound = std::chrono::seconds(2);

struct Workers {
    std::mutex mutex;
    std::condition_variable allEnded;
    std::vector<std::weak_ptr<URLSessionEngine>> engines;
    std::size_t running = 0;
};

// Never destroyed: workers may end while the process exits, after static objects are gone.
Workers& workers() {
    static auto* all = new Workers;
    return *all;
}

void stopWorkersAtExit() {
    auto& all = workers();
    std::vector<std::shared_ptr<URLSessionEngine>> engines;
    {
        std::lock_guard lock(all.mutex);
        for (const auto& weak : all.engines) {
            if (auto engine = weak.lock()) engines.push_back(std::move(engine));
        }
    }
    for (const auto& engine : engines) engine->shutdown();
    engines.clear();
    std::unique_lock lock(all.mutex);
    all.allEnded.wait_for(lock, kExitWaitBound, [&all] { return all.running == 0; });
}

}  // namespace

void SessionWorkers::started(const std::shared_ptr<URLSessionEngine>& engine) {
    // After libcurl's and OpenSSL's initialisation, so that it runs before their clean-up.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(stopWorkersAtExit); });
    auto& all = workers();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.engines, [](const auto& weak) { return weak.expired(); });
    all.engines.push_back(engine);
    ++all.running;
}

void SessionWorkers::ended() {
    auto& all = workers();
    {
        std::lock_guard lock(all.mutex);
        --all.running;
    }
    all.allEnded.notify_all();
}

}  // namespace platform::detail
