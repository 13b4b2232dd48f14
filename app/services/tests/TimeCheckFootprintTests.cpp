#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "parlon/DateExecutor.h"
#include "parlon/ExceptionHandlerProxy.h"
#include "tavrin/Watchman.h"
#include "testbed/HttpTestServer.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace tavrin {
namespace {

// An answer of the plain-HTTP time check whose "Date" does not read, with one long header field:
// through the time check, the exception handler and Watchman as the program wires them, it leaves
// one short footprint (or none, when the transfer refuses so long a header) and nothing crashes.
TEST(TimeCheckFootprintTest, ALongHeaderFieldLeavesAShortFootprint) {
    for (const std::size_t length : {std::size_t{40} << 10, std::size_t{1} << 20}) {
        SCOPED_TRACE(length);
        testbed::HttpTestServer server;
        server.onUnmatched([length](const testbed::RecordedRequest&) {
            return testbed::TestResponse{.status = 200,
                                         .headers = {{"Date", "yesterday at noon"},
                                                     {"X-Padding", "token=" + std::string(length, 'p')}}};
        });
        testbed::TempDir folder;
        const auto watchman =
            Watchman::create(FootprintStorage::create(folder.path() / "footprints", platform::Redactor("/home/al")));
        parlon::ExceptionHandlerProxy::shared()->setHandler(watchman);

        auto executor = parlon::DateExecutor::create(server.url("/ncsi.txt"));
        ASSERT_TRUE(executor) << executor.error().description();
        testbed::Recorder<bool> answered;
        (*executor)->fetchDate([&answered](std::optional<parlon::DateOutput> date) { answered.record(date.has_value()); });
        ASSERT_TRUE(answered.waitForCount(1));
        EXPECT_FALSE(answered.values().front());

        const auto lines = watchman->footprintStorage()->footprints();
        // libcurl takes a header field of up to 100 KB: the shorter one surely reaches the footprints.
        if (length < (std::size_t{100} << 10)) {
            EXPECT_EQ(lines.size(), 1u);
        }
        EXPECT_LE(lines.size(), 1u);
        for (const auto& line : lines) {
            EXPECT_NE(line.find("<error>"), std::string::npos) << line.substr(0, 200);
            EXPECT_LT(line.size(), 2 * FootprintStorage::kMaximumFieldBytes) << line.substr(0, 200);
        }
        parlon::ExceptionHandlerProxy::shared()->setHandler({});
    }
}

}  // namespace
}  // namespace tavrin
