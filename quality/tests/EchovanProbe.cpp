// Pings the hosts named on the command line in one batch of the quality service and prints a
// line "<host> <milliseconds>" per result as it comes, then "complete" when the batch's
// completion runs. The namespace tests run it under `ip netns exec`, so that every thread of the
// process, and every socket the pings open, is inside the client namespace.
//
//   echovan_probe <host>...
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "echovan/Echovan.h"

int main(int argc, char** argv) {
    std::vector<echovan::KeyHostPair> pairs;
    for (int index = 1; index < argc; ++index) pairs.push_back({.key = argv[index], .host = argv[index]});

    std::mutex mutex;
    std::condition_variable completed;
    bool done = false;
    auto service = echovan::Echovan::create(false);
    service->calculateQualities(
        pairs,
        [&](const std::string& key, double milliseconds) {
            std::lock_guard lock(mutex);
            std::printf("%s %.3f\n", key.c_str(), milliseconds);
            std::fflush(stdout);
        },
        [&] {
            std::lock_guard lock(mutex);
            std::printf("complete\n");
            std::fflush(stdout);
            done = true;
            completed.notify_all();
        });
    std::unique_lock lock(mutex);
    // Three requests 1.5 s apart and the wait for the last answer bound every ping.
    const bool finished = completed.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    return finished ? 0 : 1;
}
