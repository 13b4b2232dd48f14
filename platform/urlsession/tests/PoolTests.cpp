/*
 * Checks that completion handlers run independently of one another and exactly once per request.
 * One test blocks inside a handler until a nested request completes; the other starts many
 * requests at once and counts completions per index. Waits for the tested completions have time
 * limits, so a lost completion fails the test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>

#include "TransportProbes.h"
#include "platform/urlsession/URLSession.h"
#include "testbed/HttpTestServer.h"

namespace urlsession_tests {
namespace {

using platform::URLSession;
using platform::URLSessionConfiguration;
using testbed::HttpTestServer;
using testbed::RecordedRequest;
using testbed::TestResponse;

// If completions shared a single thread, the outer handler would occupy it and the inner one could
// not run.
TEST(CompletionPool, AHandlerMayWaitForAnotherRequestStartedFromInsideIt) {
    HttpTestServer server;
    server.on("GET", "/a", [](const RecordedRequest&) { return TestResponse{.body = "a"}; });
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());
    std::promise<std::string> finished;
    session
        ->dataTask(requestFor(server.url("/a")),
                   [&](auto, auto, auto) {
                       // Blocks this callback thread until the inner completion ran elsewhere.
                       std::promise<std::string> inner;
                       auto innerResult = inner.get_future();
                       session
                           ->dataTask(requestFor(server.url("/a")),
                                      [&inner](std::optional<std::vector<std::uint8_t>> data, auto, auto) {
                                          inner.set_value(text(data));
                                      })
                           ->resume();
                       // The limit turns a blocked pool into a readable mismatch: the outer
                       // promise is still fulfilled, but with this message instead of "inner a".
                       if (innerResult.wait_for(kWait) != std::future_status::ready) {
                           finished.set_value("inner completion never ran");
                           return;
                       }
                       finished.set_value("inner " + innerResult.get());
                   })
        ->resume();
    auto result = finished.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(40)), std::future_status::ready);
    EXPECT_EQ(result.get(), "inner a");
}

TEST(CompletionPool, ParallelRequestsCompleteEachExactlyOnce) {
    constexpr std::size_t kRequests = 200;
    HttpTestServer server;
    // Echoes the query, so each answer identifies its request and a mixed-up response shows.
    server.on("GET", "/n",
              [](const RecordedRequest& request) { return TestResponse{.body = request.query}; });
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());

    std::array<std::atomic<int>, kRequests> calls{};
    // A handler writes only the slot of its own index. The write precedes the atomic increments,
    // and the promise is fulfilled after the last one, so the test thread can read the slots
    // without a lock.
    std::array<std::string, kRequests> received{};
    std::atomic<std::size_t> total{0};
    std::promise<void> allDone;
    for (std::size_t index = 0; index < kRequests; ++index) {
        session
            ->dataTask(requestFor(server.url("/n?i=" + std::to_string(index))),
                       [&, index](std::optional<std::vector<std::uint8_t>> data, auto, auto error) {
                           // An error's description takes the place of the body, so the comparison
                           // below prints the reason for the failure.
                           received[index] = error ? error->description() : text(data);
                           ++calls[index];
                           // The increment returns the new value, so just one handler sees 200 and
                           // fulfils the promise; a second set_value would throw.
                           if (++total == kRequests) {
                               allDone.set_value();
                           }
                       })
            ->resume();
    }
    ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(45)), std::future_status::ready);
    // One more round trip on the same worker: a duplicate completion would have been queued by now.
    CompletionProbe last;
    session->dataTask(requestFor(server.url("/n?i=last")), last.handler())->resume();
    last.await();
    for (std::size_t index = 0; index < kRequests; ++index) {
        EXPECT_EQ(calls[index].load(), 1) << index;
        EXPECT_EQ(received[index], "i=" + std::to_string(index));
    }
    // The extra request has its own probe and is not counted here. A higher total would mean a
    // duplicate completion.
    EXPECT_EQ(total.load(), kRequests);
}

}  // namespace
}  // namespace urlsession_tests
