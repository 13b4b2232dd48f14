/*
 * Checks that NetworkErrorHandler runs the installed handler on the thread that calls report(),
 * accepts handlers with or without an error argument, and keeps one handler at a time. A report
 * with no handler installed has no effect.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/error/Error.h"
#include "tessary/NetworkErrorHandler.h"

namespace {

using namespace tessary;

TEST(NetworkErrorHandler, HandsReportsToEitherFormOfHandlerOnTheReportingThread) {
    auto handler = NetworkErrorHandler::create();
    const platform::Error error("NSURLErrorDomain", -1001, "timed out");
    handler->report(error);  // nothing installed: nothing happens

    std::vector<std::int64_t> codes;
    std::thread::id thread;
    handler->setHandler([&](const platform::Error& reported) {
        codes.push_back(reported.code());
        thread = std::this_thread::get_id();
    });
    // Joining before the checks orders the handler's writes to codes and thread before the reads
    // below, so plain variables are enough.
    std::thread([&] { handler->report(error); }).join();
    EXPECT_EQ(codes, std::vector<std::int64_t>{-1001});
    EXPECT_NE(thread, std::this_thread::get_id());

    int calls = 0;
    handler->setHandler([&] { ++calls; });
    handler->report(error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(codes.size(), 1u) << "the argument-less handler replaced the other";
}

}  // namespace
