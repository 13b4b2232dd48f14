/*
 * Checks what Watchman writes for errors and events and what it hands over for a crash report. The
 * fixture gives it a footprint storage in a temporary folder; tests call its public methods and
 * read the storage's lines or the attachments. footprints() also serves to wait until pending
 * footprints are stored.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tavrin/Watchman.h"
#include "testbed/TempDir.h"

namespace tavrin {
namespace {

class WatchmanTest : public ::testing::Test {
protected:
    testbed::TempDir folder_;
    std::shared_ptr<Watchman> watchman_ = Watchman::create(
        FootprintStorage::create(folder_.path() / "footprints", platform::Redactor("/home/al")));

    std::vector<std::string> footprints() { return watchman_->footprintStorage()->footprints(); }
};

TEST_F(WatchmanTest, ErrorsAndBreadcrumbsBecomeFootprints) {
    const platform::Error error("NSURLErrorDomain", -1009, "The Internet connection appears to be offline.");
    // Called through the interface that the exception handler uses, so the overloads are picked as
    // they are there.
    parlon::ExceptionHandling& handler = *watchman_;
    handler.handle(error, {{"status", 503}, {"host", "api.tavrin.test"}});
    handler.handle(error);
    watchman_->addInfo("connected", tessary::EventCategory::vpn,
                       tessary::ErrorsTracking::Data{{"protocol", "wg"}});
    const auto lines = footprints();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("<vpn>: \"connected\" [protocol : wg]")) << lines[0];
    EXPECT_TRUE(
        lines[1].ends_with("<error>: \"NSURLErrorDomain The Internet connection appears to be offline.\""))
        << lines[1];
    // The oldest footprint is last. Its data comes out as host before status, though given the
    // other way round, and the number 503 appears without quotes.
    EXPECT_TRUE(lines[2].ends_with("offline.\" [host : api.tavrin.test] [status : 503]")) << lines[2];
}

TEST_F(WatchmanTest, CrashAttachmentIsTheFootprintsFileAndTheNextFootprintStartsAfresh) {
    EXPECT_TRUE(watchman_->attachmentsForCrashReport().empty());

    watchman_->addInfo("before the crash", tessary::EventCategory::helper, std::nullopt);
    // Waits for the footprint to be stored before the attachment is read from the file.
    footprints();
    const auto attachments = watchman_->attachmentsForCrashReport();
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].fileName, "Footsteps");
    EXPECT_TRUE(attachments[0].text.ends_with("<helper>: \"before the crash\"")) << attachments[0].text;

    watchman_->addInfo("after", tessary::EventCategory::helper, std::nullopt);
    footprints();
    const auto next = watchman_->attachmentsForCrashReport();
    ASSERT_EQ(next.size(), 1u);
    // The first attachment emptied the storage, so the earlier footprint must not turn up again.
    EXPECT_EQ(next[0].text.find("before the crash"), std::string::npos) << next[0].text;
}

TEST(WatchmanEmptyFileTest, EmptyFileGivesNoAttachment) {
    testbed::TempDir folder;
    // Opening the stream creates the file with nothing in it, which is the case of text that is
    // present but empty, unlike a missing file.
    std::ofstream(folder.path() / "footprints").flush();
    auto watchman = Watchman::create(FootprintStorage::create(folder.path() / "footprints"));
    EXPECT_TRUE(watchman->attachmentsForCrashReport().empty());
}

}  // namespace
}  // namespace tavrin
