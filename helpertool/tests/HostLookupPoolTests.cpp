/*
 * Checks a pool that resolves host names on a fixed number of threads and answers a batch within a
 * time limit. The first test blocks the resolver behind a gate so that a batch runs out of time,
 * then opens the gate and counts which names were really started. The second uses a resolver whose
 * address depends on the name, so that an answer in the wrong place would show.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "helpertool/HostLookup.h"

namespace {

using helpertool::HostLookupPool;
using helpertool::IPAddress;

// A resolver that holds every look-up until the gate opens, and counts.
struct GatedResolver {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0;
    int finished = 0;

    HostLookupPool::Resolve function() {
        // The returned function keeps a pointer to this object, so the resolver must outlive the
        // pool that calls it.
        return [this](const std::string&) {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            // Waiting gives the mutex back, so several pool threads can be held here at once and
            // startedCount() can still read. Once the gate is open, later calls pass straight
            // through.
            changed.wait(lock, [this] { return open; });
            ++finished;
            return std::vector<IPAddress>{*helpertool::parseIPAddress("192.0.2.1")};
        };
    }
    void openGate() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    int startedCount() {
        std::lock_guard lock(mutex);
        return started;
    }
};

// names(2, "late") gives late0.example and late1.example.
std::vector<std::string> names(int count, const std::string& prefix) {
    std::vector<std::string> list;
    for (int index = 0; index < count; ++index) list.push_back(prefix + std::to_string(index) + ".example");
    return list;
}

TEST(HostLookupPool, ALongListRunsOnThePoolsThreadsAndALateBatchLeavesNothingQueued) {
    GatedResolver resolver;
    {
        // The inner scope ends the pool before the final counts are compared. The gate has to be
        // open by then, or the threads held in the resolver could not be joined.
        HostLookupPool pool(4, resolver.function());
        // Nothing resolves within the bound: every answer is empty, and only the pool's threads started.
        const auto late = pool.lookUp(names(100, "late"), std::chrono::milliseconds(100));
        EXPECT_EQ(late.size(), 100u);
        for (const auto& answer : late) EXPECT_TRUE(answer.empty());
        // Each of the four threads is held by one name, so the other 96 were never started.
        EXPECT_EQ(resolver.startedCount(), 4);

        // The names the late batch never started are dropped, not resolved ahead of the next batch.
        resolver.openGate();
        const auto next = pool.lookUp(names(10, "next"), std::chrono::seconds(30));
        ASSERT_EQ(next.size(), 10u);
        for (const auto& answer : next) EXPECT_EQ(answer.size(), 1u);
        // Four held look-ups plus the ten new names make 14. If the 96 waiting names had stayed
        // queued, they could have been started too, up to 110.
        EXPECT_EQ(resolver.startedCount(), 4 + 10);
    }
    // The pool's end joined every look-up it started.
    std::lock_guard lock(resolver.mutex);
    EXPECT_EQ(resolver.finished, resolver.started);
}

TEST(HostLookupPool, EveryNameOfABatchIsAnsweredInItsPlace) {
    // Takes the last part of the address from the name: in h42.example the dot is at 3, so
    // substr(1, 2) gives 42. Names starting with none are answered first, as they hold no number.
    HostLookupPool pool(3, [](const std::string& name) {
        if (name.starts_with("none")) return std::vector<IPAddress>{};
        return std::vector<IPAddress>{
            *helpertool::parseIPAddress("198.51.100." + name.substr(1, name.find('.') - 1))};
    });
    const auto answers =
        pool.lookUp({"h1.example", "none.example", "h7.example", "h42.example"}, std::chrono::seconds(30));
    // Four names on three threads, so one has to wait for a free thread, and the name without an
    // address must still keep its place.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].at(0).text, "198.51.100.1");
    EXPECT_TRUE(answers[1].empty());
    EXPECT_EQ(answers[2].at(0).text, "198.51.100.7");
    EXPECT_EQ(answers[3].at(0).text, "198.51.100.42");
}

}  // namespace
