/*
 * Checks what an error keeps through `from`, a copy and `posix`, and that a fatal stop reaches
 * both standard error and the hook.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error/Error.h"
#include "platform/error/Fatal.h"

namespace {

struct OfflineError {
    int attempt;
};
struct OtherError {};

}  // namespace

// Stands ahead of the tests because `from` needs it declared before its first use with this type:
// the primary template has no definition.
template <>
struct platform::ErrorTraits<OfflineError> {
    static std::string domain(const OfflineError&) { return "NSURLErrorDomain"; }
    static std::int64_t code(const OfflineError&) { return -1009; }
    static std::string description(const OfflineError&) { return "The Internet connection appears to be offline."; }
};

TEST(ErrorTest, TypedPayloadSurvivesFromAndCopy) {
    platform::Error original = platform::Error::from(OfflineError{3});
    platform::Error copy = original;
    EXPECT_TRUE(copy.is("NSURLErrorDomain", -1009));
    EXPECT_FALSE(copy.is("NSURLErrorDomain", -1001));
    EXPECT_FALSE(copy.is("NSPOSIXErrorDomain", -1009));
    EXPECT_EQ(copy.description(), "The Internet connection appears to be offline.");
    ASSERT_NE(copy.as<OfflineError>(), nullptr);
    EXPECT_EQ(copy.as<OfflineError>()->attempt, 3);
    // Asking for the wrong type gives null instead of throwing.
    EXPECT_EQ(copy.as<OtherError>(), nullptr);
}

TEST(ErrorTest, PlainErrorHasNoPayload) {
    platform::Error error("Custom", 7, "text");
    EXPECT_EQ(error.as<OfflineError>(), nullptr);
}

TEST(ErrorTest, PosixErrorKeepsDomainAndNumber) {
    auto error = platform::Error::posix(ENOENT);
    EXPECT_TRUE(error.is("NSPOSIXErrorDomain", ENOENT));
    EXPECT_EQ(error.description(), "No such file or directory");
}

TEST(FatalDeathTest, WritesMessageAndCallsHook) {
    // The hook is installed in the child process that dies, so it does not stay behind for other
    // tests.
    EXPECT_DEATH(
        {
            platform::setFatalHook([](std::string_view message) {
                // The length is passed along because a string_view need not end in a zero byte.
                fprintf(stderr, "hooked:%.*s\n", static_cast<int>(message.size()), message.data());
            });
            platform::fatal("broken invariant");
        },
        "Fatal error: broken invariant\n(.|\n)*hooked:broken invariant");
}
