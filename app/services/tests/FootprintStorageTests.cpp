/*
 * Pins down the text format of footprints and the rules of their storage: newest first, at most
 * fifty, one per line, redacted and readable by the owner alone. Most tests add footprints, let
 * fileText wait until they are stored and compare the text of the file; others look at the list in
 * memory. A storage without a file is covered at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "platform/dispatch/ScopedVirtualClock.h"
#include "tavrin/FootprintStorage.h"
#include "testbed/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class FootprintStorageTest : public ::testing::Test {
protected:
    fs::path file() const { return folder_.path() / "footprints"; }
    std::shared_ptr<FootprintStorage> makeStorage() {
        return FootprintStorage::create(file(), platform::Redactor("/home/al"));
    }

    // The text the file holds once every footprint asked for has been stored.
    std::string fileText(const std::shared_ptr<FootprintStorage>& storage) {
        // Called for its waiting, not its result: reading the file straight after add could miss
        // footprints that are still on their way.
        storage->footprints();
        return storage->read().value_or("<none>");
    }

private:
    testbed::TempDir folder_;
};

// The data is given as b before a, so a storage that sorted the keys would fail here.
TEST_F(FootprintStorageTest, LineCarriesDateCategoryQuotedTextAndDataInGivenOrder) {
    platform::ScopedVirtualClock clock;
    auto storage = makeStorage();
    storage->add("x", ApplicationTraceCategory::main, FootprintStorage::Data{{"b", "2"}, {"a", "1"}});
    const std::string text = fileText(storage);
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\] <main>: "x" \[b : 2\] \[a : 1\])")))
        << text;
}

// The three categories come from three different types that add accepts. Lines come back newest
// first, so the last one added, "c", is at index 0.
TEST_F(FootprintStorageTest, EachCategoryKindNamesItself) {
    auto storage = makeStorage();
    storage->add("a", ApplicationTraceCategory::auth);
    storage->add("b", facetta::UITraceCategory::location);
    storage->add("c", tessary::EventCategory::wlanTracking);
    const auto lines = storage->footprints();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("] <wlanTracking>: \"c\"")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("] <location>: \"b\"")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("] <auth>: \"a\"")) << lines[2];
}

TEST_F(FootprintStorageTest, FiftyFirstFootprintDropsTheOldestAndTheFileHoldsFiftyNewestFirst) {
    auto storage = makeStorage();
    // Steps 0 to 50 are 51 footprints; step 0 has to go, leaving step 50 at the front and step 1
    // at the back.
    for (int i = 0; i < 51; ++i) storage->add("step " + std::to_string(i), ApplicationTraceCategory::vpn);
    const std::string text = fileText(storage);
    EXPECT_FALSE(text.ends_with("\n"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // The text has no closing line break, so the loop stops before the last line and it is added
    // here.
    lines.push_back(text.substr(start));
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_TRUE(lines.front().ends_with("\"step 50\"")) << lines.front();
    EXPECT_TRUE(lines.back().ends_with("\"step 1\"")) << lines.back();
}

TEST_F(FootprintStorageTest, FileIsPrivateAndRedacted) {
    auto storage = makeStorage();
    storage->add("signed in as jo@mail.example.org", ApplicationTraceCategory::auth,
                 FootprintStorage::Data{{"path", "/home/al/.config"}, {"peer", "203.0.113.7"}});
    const std::string text = fileText(storage);
    EXPECT_TRUE(text.ends_with("<auth>: \"signed in as <email>\" [path : ~/.config] [peer : <ip>]")) << text;
    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions along with the set-id and sticky
    // bits, so none of those may be set either.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(FootprintStorageTest, LineBreaksInTextsKeepOneFootprintPerLine) {
    auto storage = makeStorage();
    // Breaks are placed in the text and in a data value, one of them as a carriage return and line
    // feed, as both end up on the footprint's line.
    storage->add("first\nsecond", ApplicationTraceCategory::main, FootprintStorage::Data{{"k", "a\r\nb"}});
    EXPECT_EQ(fileText(storage).find('\n'), std::string::npos);
}

TEST(FootprintStorageWithoutFileTest, KeepsFootprintsInMemoryOnly) {
    auto storage = FootprintStorage::create(std::nullopt);
    storage->add("x", ApplicationTraceCategory::main);
    EXPECT_EQ(storage->footprints().size(), 1u);
    // The footprint is there in the list, yet read has no file to give and returns nothing.
    EXPECT_EQ(storage->read(), std::nullopt);
}

}  // namespace
}  // namespace tavrin
