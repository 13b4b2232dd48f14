/*
 * Checks how a saved network list is parsed and written back. decode() gives an optional list that
 * holds records and unreadable entries apart, the latter with their position in the whole array,
 * and encode() weaves the two back into one JSON text. The first test compares that text with the
 * input, the second removes records before encoding, and the last passes text that is no array.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "WLANRecordListText.h"

namespace skyvet {
namespace {

// Written without spaces and in the encoder's key order, since the round trip compares whole
// texts.
const std::string kHome = R"({"ssid":"Home","isSecure":false,"rule":"connect","identifier":"Home"})";
const std::string kCafe = R"({"ssid":"Cafe","isSecure":true,"rule":"ask","identifier":"Cafe"})";

std::vector<std::string> identifiers(const WLANRecordListText& list) {
    std::vector<std::string> found;
    for (const auto& record : list.records) found.push_back(record->identifier());
    return found;
}

// The file's text read entry by entry and written back unchanged: every readable entry is a
// record, every other one keeps its text and its place.
TEST(WLANRecordListText, UnreadableEntriesKeepTheirTextAndPlace) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> records;
        // Indices count every entry of the array from zero, so Bar between Home and Cafe is 1.
        std::vector<std::size_t> unreadablePositions;
    } cases[] = {
        {"an empty list", "[]", {}, {}},
        {"readable entries only", "[" + kHome + "," + kCafe + "]", {"Home", "Cafe"}, {}},
        {"an unknown rule between two",
         "[" + kHome + R"(,{"ssid":"Bar","isSecure":false,"rule":"sometimes","identifier":"Bar"},)" + kCafe +
             "]",
         {"Home", "Cafe"},
         {1}},
        {"separators and escapes inside texts",
         R"([{"ssid":"a,\"]}[{","isSecure":1,"rule":"ask","identifier":"x"},)" + kHome + "]",
         {"Home"},
         {0}},
        {"values that are no records at the end",
         "[" + kHome + R"(,null,[1,[2]],"text",{}])",
         {"Home"},
         {1, 2, 3, 4}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto list = WLANRecordListText::decode(testCase.text);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(identifiers(*list), testCase.records);
        std::vector<std::size_t> positions;
        for (const auto& entry : list->unreadable) positions.push_back(entry.position);
        EXPECT_EQ(positions, testCase.unreadablePositions);
        EXPECT_EQ(list->encode(), testCase.text);
    }
}

TEST(WLANRecordListText, AnUnreadableEntryStaysAtItsPlaceOrAtTheEndOfAShorterList) {
    auto list = WLANRecordListText::decode("[" + kHome + ",7," + kCafe + ",8]");
    ASSERT_TRUE(list.has_value());
    // 7 was read at position 1 and 8 at 3. With Home gone, Cafe fills 0, 7 keeps 1, and 8 follows
    // at the end because no record is left to fill 2.
    list->records.erase(list->records.begin());
    EXPECT_EQ(list->encode(), "[" + kCafe + ",7,8]");
    list->records.clear();
    EXPECT_EQ(list->encode(), "[7,8]");
}

TEST(WLANRecordListText, TextThatIsNoListHasNoEntries) {
    // kHome is a readable record, yet it fails here: a lone object is not taken as a list of one.
    for (const std::string& text : std::vector<std::string>{"", "{}", "[1,", kHome, "not JSON"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(WLANRecordListText::decode(text).has_value());
    }
}

}  // namespace
}  // namespace skyvet
