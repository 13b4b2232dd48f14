/*
 * Password resets are sent with awkward tokens to check three things: the token stays one encoded
 * path segment, the tokens "." and ".." are refused without a request, and no token reaches the
 * log. Logging is switched on inside a scratch home before the first request, and the log file is
 * read after the last one. A running count of accepted cases is compared with the backend's list,
 * so a refused case that still sent something would show.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ExecutorTestSupport.h"
#include "bedrune/Logger.h"
#include "codrel/CodrelError.h"
#include "testbed/PinnedBackendBundle.h"
#include "testbed/ScopedHome.h"

namespace parlon {
namespace {

using codrel::CodrelError;
using codrel::MessageResponse;

// A file that cannot be opened gives an empty string, which the search for the marker line then
// reports.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Logging on in a scratch home: the flag and the log file stay out of the user's own.
class ResetPasswordTest : public ::testing::Test {
protected:
    // The member home_ is built before this body runs and destroyed after the destructor's body,
    // so both resets happen while the scratch home is in place.
    ResetPasswordTest() { bedrune::Logger::resetForTesting(); }
    ~ResetPasswordTest() override { bedrune::Logger::resetForTesting(); }

    testbed::ScopedHome home_;
};

TEST_F(ResetPasswordTest, TokenIsOneEncodedSegmentAndDotSegmentsAreRefused) {
    const struct {
        std::string token;
        // As sent; none: refused before anything is sent.
        std::optional<std::string> target;
    } cases[] = {
        {"abc", "/auth/reset-password/abc"},
        {"a/b?c#d%e f", "/auth/reset-password/a%2Fb%3Fc%23d%25e%20f"},
        {"%2F..", "/auth/reset-password/%252F.."},
        {"", "/auth/reset-password/"},
        {".", std::nullopt},
        {"..", std::nullopt},
    };
    bedrune::Logger::makeLogging(true);
    // This marker must be found in the log later. Without it, an empty log would satisfy the
    // checks that the token is absent.
    bedrune::Logger::log("Reset password requests follow");
    testbed::PinnedBackendBundle bundle(test::authority());
    testbed::FakeBackend backend(test::authority());
    const auto executor = test::authorizationExecutor(backend);
    std::size_t sent = 0;

    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.token + "\"");
        test::Outcome<MessageResponse> reset;
        const auto task =
            executor->resetPassword(c.token, "n3w-pass", reset.completion(), reset.errorHandler());
        if (!c.target) {
            EXPECT_EQ(task, nullptr);
            // There is no wait before this check: the refusal has to reach the error handler
            // before resetPassword returns.
            ASSERT_EQ(reset.calls(), 1);
            const auto refusal = reset.error();
            ASSERT_TRUE(refusal.has_value());
            const auto* error = refusal->as<CodrelError>();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind(), CodrelError::Kind::malformedURL);
            EXPECT_TRUE(reset.endedOnce());
            continue;
        }
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(reset.wait());
        EXPECT_TRUE(reset.value().has_value());
        const auto requests = backend.requests();
        // Only accepted cases raise the count, so it ends at 4 for the six tokens.
        ASSERT_EQ(requests.size(), ++sent);
        EXPECT_EQ(requests.back().target, *c.target);
        EXPECT_EQ(requests.back().json, (nlohmann::json{{"password", "n3w-pass"}}));
        EXPECT_FALSE(requests.back().header("Authorization").has_value());
        EXPECT_TRUE(reset.endedOnce());
    }

    EXPECT_EQ(backend.requests().size(), sent);
    const auto log = bedrune::Logger::shared()->filePath();
    ASSERT_TRUE(log.has_value());
    EXPECT_TRUE(log->string().starts_with(home_.home().string())) << log->string();
    const auto text = fileText(*log);
    EXPECT_NE(text.find("Reset password requests follow"), std::string::npos);
    EXPECT_EQ(text.find("a/b?c#d%e f"), std::string::npos);
    EXPECT_EQ(text.find("a%2Fb%3Fc"), std::string::npos);
    EXPECT_EQ(text.find("reset-password"), std::string::npos);
}

}  // namespace
}  // namespace parlon
