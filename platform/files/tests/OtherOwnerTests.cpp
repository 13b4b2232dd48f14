#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/ReadFile.h"
#include "platform/files/RegularFile.h"
#include "testbed/TempDir.h"

namespace {

// Not root and not a user the tests run as: the owner of a file slipped in by someone else.
constexpr uid_t kOtherUser = 65534;

// Giving a file away takes root; the tests run as root.
TEST(OtherOwnerTest, AFileOfAnotherUserIsRefusedUnlessAnyOwnerWill) {
    testbed::TempDir dir;
    const auto file = dir.path() / "suite.json";
    std::ofstream(file) << "planted";
    ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);

    auto read = platform::readFile(file, 64);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().is(platform::kPOSIXErrorDomain, EPERM)) << read.error().description();
    EXPECT_TRUE(platform::isForeignFile(read.error()));
    auto appended = platform::openRegularFile(file, O_WRONLY | O_APPEND);
    ASSERT_FALSE(appended.has_value());
    EXPECT_TRUE(appended.error().is(platform::kPOSIXErrorDomain, EPERM));

    auto installed = platform::readFile(file, 64, {.followLinks = false, .ownedByUser = false});
    ASSERT_TRUE(installed.has_value()) << installed.error().description();
    EXPECT_EQ(std::string(installed->begin(), installed->end()), "planted");
}

}  // namespace
