/*
 * Tests the two checks an update must pass, without a server or a main loop. readSignedAppcast
 * takes a feed's bytes and signature and yields its items, from which newerUpdate picks one;
 * storeVerifiedDownload takes a package's bytes and writes them to disk if they match the item.
 * Most cases start from valid data and change a single thing, so a refusal can be traced to that
 * change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "UpdateFeedFixtures.h"
#include "platform/update/Appcast.h"
#include "platform/update/VerifiedDownload.h"
#include "testbed/TempDir.h"

namespace platform {
namespace {

using namespace platform::update_testing;

class UpdateVerificationTest : public ::testing::Test {
protected:
    // The order counts: packageSignature_ is made from the two members above it.
    TestSigningKey key_;
    const Bytes package_ = bytesOf("the package's bytes");
    const std::string packageSignature_ = key_.sign(package_);
};

TEST_F(UpdateVerificationTest, SignedFeedOffersTheNewestStrictlyNewerBuildButNeverTheSkippedOne) {
    // The builds stand in the order 100, 102, 101, so taking the first or the last item instead of
    // the highest build would be noticed.
    const Bytes feed = feedWith(enclosure(100, "3.0", "https://dl.tavrin.test/a.deb", 19, packageSignature_) +
                                enclosure(102, "3.2", "https://dl.tavrin.test/c.deb", 19, packageSignature_) +
                                enclosure(101, "3.1", "https://dl.tavrin.test/b.deb", 19, packageSignature_) +
                                // Never offered: an address that is not https.
                                enclosure(200, "9.0", "http://dl.tavrin.test/z.deb", 19, packageSignature_));
    const auto items = readSignedAppcast(feed, key_.sign(feed), key_.publicKey());
    ASSERT_TRUE(items.has_value()) << items.error().description();
    // The http item is dropped while the feed is read, and the rest of the feed stays usable. Had
    // build 200 survived, it would win in the cases below.
    ASSERT_EQ(items->size(), 3u);

    struct Case {
        const char* name;
        std::int64_t currentBuild;
        std::string skipped;
        std::optional<std::string> offered;
    };
    // With build 99 running and 3.2 skipped, 100 and 101 remain and 3.1 is offered: a skipped
    // version gives way to the next newest. With 101 running, 3.2 is the one newer build, so
    // skipping it leaves nothing.
    const Case cases[] = {
        {"older running build", 99, "", "3.2"},
        {"newest skipped", 99, "3.2", "3.1"},
        {"equal build", 102, "", std::nullopt},
        {"newer running build", 150, "", std::nullopt},
        {"only newer one skipped", 101, "3.2", std::nullopt},
    };
    for (const Case& item : cases) {
        const auto update = newerUpdate(*items, item.currentBuild, item.skipped);
        EXPECT_EQ(update ? std::optional(update->version) : std::nullopt, item.offered) << item.name;
    }
}

TEST_F(UpdateVerificationTest, FeedWithoutOurSignatureIsNotRead) {
    const Bytes feed = feedWith(enclosure(101, "3.1", "https://dl.tavrin.test/b.deb", 19, packageSignature_));
    Bytes tampered = feed;
    tampered[feed.size() / 2] ^= 0x01;
    const TestSigningKey other;
    struct Case {
        const char* name;
        Bytes feed;
        std::string signature;
    };
    // All four must end in the same error code. A missing signature or one that can't be decoded
    // is thus reported like a wrong one, not as a separate kind of failure.
    const Case cases[] = {
        {"tampered feed", tampered, key_.sign(feed)},
        {"no signature", feed, ""},
        {"signature of another key", feed, other.sign(feed)},
        {"signature that is not Base64", feed, "not base64!"},
    };
    for (const Case& item : cases) {
        const auto items = readSignedAppcast(item.feed, item.signature, key_.publicKey());
        // Has to be an ASSERT, since error() below may be called only when there is no value.
        ASSERT_FALSE(items.has_value()) << item.name;
        EXPECT_TRUE(items.error().is(kUpdateErrorDomain,
                                     static_cast<std::int64_t>(UpdateErrorCode::badFeedSignature)))
            << item.name;
    }
}

TEST_F(UpdateVerificationTest, OnlyAVerifiedPackageIsKeptInAPrivateFolder) {
    testbed::TempDir cache;
    const auto updates = cache.path() / "updates";
    const AppcastItem item{.build = 101,
                           .version = "3.1",
                           .url = "https://dl.tavrin.test/tavrin_3.1.deb",
                           .length = package_.size(),
                           .signature = packageSignature_};
    Bytes tampered = package_;
    tampered[0] ^= 0x01;
    AppcastItem wrongLength = item;
    // Announces 20 bytes for a package of 19, while the signature still fits the package. The
    // length must therefore be checked in its own right.
    wrongLength.length += 1;
    AppcastItem huge = item;
    huge.length = kMaxUpdateSize + 1;
    struct Case {
        const char* name;
        Bytes package;
        AppcastItem item;
    };
    for (const Case& refused :
         {Case{"tampered package", tampered, item}, Case{"wrong length", package_, wrongLength},
          Case{"beyond the cap", package_, huge}}) {
        EXPECT_FALSE(
            storeVerifiedDownload(refused.package, refused.item, key_.publicKey(), updates).has_value())
            << refused.name;
        // Stricter than looking for files: an empty download folder left behind by a refusal would
        // fail here as well. is_empty throws on a missing folder, so existence is tested first.
        EXPECT_FALSE(std::filesystem::exists(updates) && !std::filesystem::is_empty(updates)) << refused.name;
    }

    const auto stored = storeVerifiedDownload(package_, item, key_.publicKey(), updates);
    ASSERT_TRUE(stored.has_value()) << stored.error().description();
    // The stored file is named after the last part of the item's address.
    EXPECT_EQ(stored->filename(), "tavrin_3.1.deb");
    struct stat folder {};
    struct stat file {};
    ASSERT_EQ(::stat(stored->parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(stored->c_str(), &file), 0);
    // The mask drops the file type and keeps the permission bits along with set-id and sticky, so
    // none of those may be set either. The folder is open to its owner alone, and the file can be
    // read and written by the owner but not executed.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(static_cast<std::size_t>(file.st_size), package_.size());
}

}  // namespace
}  // namespace platform
