/*
 * Pins down how a network record is compared, created, translated and encoded. make() takes an
 * identifier as given, while create() derives one from the BSSID or else the SSID, logs which it
 * used, and fails when both are absent. The translator turns a stored record into the form handed
 * out and back again, and the log shows whether that went through a creation. Tests that read the
 * log set up a home first and then the capture, and measure the log's growth per table row.
 */
#include <gtest/gtest.h>

#include "WLANTestSupport.h"
#include "platform/json/Json.h"
#include "skyvet/WLANRecord.h"
#include "skyvet/WLANTranslator.h"
#include "skyvet/WiFiRule.h"
#include "testbed/ScopedHome.h"

namespace {

using skyvet::WLANError;
using skyvet::WLANRecord;
using skyvet::WiFiRule;

// Security and rule are fixed so that the comparison table varies just the identifier, BSSID and
// SSID.
std::shared_ptr<WLANRecord> record(std::string identifier, std::optional<std::string> bssid,
                                   std::optional<std::string> ssid) {
    return WLANRecord::make(std::move(identifier), std::move(bssid), std::move(ssid), false, WiFiRule::skip);
}

// Equal identifiers settle it even when the SSIDs differ. Otherwise two BSSIDs decide, so aa and
// bb are different networks although both are called Home. If either side has no BSSID, the SSIDs
// are compared, and two absent ones count as equal.
TEST(WLANRecordTest, SameNetworkGoesByIdentifierThenBSSIDThenSSID) {
    struct Case {
        const char* name;
        std::shared_ptr<WLANRecord> lhs;
        std::shared_ptr<WLANRecord> rhs;
        bool same;
    } cases[] = {
        {"equal identifiers", record("aa", "aa", "Home"), record("aa", std::nullopt, "Other"), true},
        {"both with a BSSID, BSSIDs differ", record("aa", "aa", "Home"), record("bb", "bb", "Home"), false},
        {"SSID only against a BSSID with the same SSID", record("Home", std::nullopt, "Home"),
         record("aa", "aa", "Home"), true},
        {"SSID only against another SSID", record("Home", std::nullopt, "Home"), record("aa", "aa", "Cafe"), false},
        {"two absent SSIDs", record("x", std::nullopt, std::nullopt), record("aa", "aa", std::nullopt), true},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(skyvet::isSameNetwork(*testCase.lhs, *testCase.rhs), testCase.same) << testCase.name;
        EXPECT_EQ(skyvet::isSameNetwork(*testCase.rhs, *testCase.lhs), testCase.same) << testCase.name;
    }
}

TEST(WLANRecordTest, CreationByBSSIDOrSSIDWritesItsPlainLine) {
    testbed::ScopedHome home;
    // Declared after the home, so it is destroyed first and the logger is reset while the home
    // still exists.
    skyvet_test::LogCapture log;
    struct Case {
        const char* name;
        std::optional<std::string> bssid;
        std::optional<std::string> ssid;
        std::optional<std::string> identifier;  // absent: emptyIdentifier
        const char* line;
    } cases[] = {
        {"BSSID", "00:11:22:33:44:55", "Home", "00:11:22:33:44:55", "WLANRecord Created using bssid"},
        {"SSID only", std::nullopt, "Home", "Home", "WLANRecord Created using ssid"},
        {"neither", std::nullopt, std::nullopt, std::nullopt, nullptr},
    };
    for (const auto& testCase : cases) {
        // The log grows across the rows; remembering its text here lets substr() below cut out
        // just what this row wrote.
        const auto before = log.text();
        auto made = WLANRecord::create(testCase.bssid, testCase.ssid, true);
        // Stops the test on a mismatch, because the lines below dereference the record and the
        // expected identifier.
        ASSERT_EQ(made.has_value(), testCase.identifier.has_value()) << testCase.name;
        const auto written = log.text().substr(before.size());
        if (!made) {
            EXPECT_EQ(made.error(), WLANError::emptyIdentifier);
            EXPECT_EQ(written, "") << testCase.name;
            continue;
        }
        EXPECT_EQ((*made)->identifier(), *testCase.identifier) << testCase.name;
        EXPECT_EQ((*made)->rule(), WiFiRule::skip) << testCase.name;
        EXPECT_TRUE((*made)->isSecure()) << testCase.name;
        // Written without a type name: "] " and the line, not "]: ".
        EXPECT_TRUE(written.ends_with(std::string("] ") + testCase.line + "\n")) << written;
        EXPECT_EQ(written.find("]: "), std::string::npos) << written;
    }
}

TEST(WLANRecordTest, TranslatorRoundTripsAndFallsBackWithoutALine) {
    testbed::ScopedHome home;
    skyvet_test::LogCapture log;
    const skyvet::WLANTranslator translator;
    struct Case {
        const char* name;
        std::shared_ptr<WLANRecord> stored;
        const char* visibleName;
        // Lines expected from both translations together: one if there is a BSSID or SSID to
        // create from, none for the fallback.
        std::size_t creationLines;
    } cases[] = {
        {"by BSSID", WLANRecord::make("aa:bb", "aa:bb", "Home", true, WiFiRule::connect), "Home", 1},
        {"by SSID", WLANRecord::make("Cafe", std::nullopt, "Cafe", false, WiFiRule::ask), "Cafe", 1},
        {"BSSID without SSID", WLANRecord::make("cc:dd", "cc:dd", std::nullopt, true, WiFiRule::disconnect), "cc:dd", 1},
        {"neither: the fallback", WLANRecord::make("Lost", std::nullopt, std::nullopt, true, WiFiRule::connect), "", 0},
    };
    for (const auto& testCase : cases) {
        const auto linesBefore = log.count("WLANRecord Created using");
        const auto handedOut = translator.makeWiFiRecord(*testCase.stored);
        EXPECT_EQ(handedOut->identifier(), testCase.stored->identifier()) << testCase.name;
        // The visible name is the SSID, else the BSSID, else empty: cc:dd has no SSID and shows
        // its BSSID, Lost shows nothing.
        EXPECT_EQ(handedOut->name(), testCase.visibleName) << testCase.name;
        EXPECT_EQ(handedOut->isSecured(), testCase.stored->isSecure()) << testCase.name;
        EXPECT_EQ(handedOut->rule(), testCase.stored->rule()) << testCase.name;

        const auto back = translator.makeWLANRecord(*handedOut);
        // Lost has neither a BSSID nor an SSID to derive an identifier from, so its row holds only
        // if the identifier is carried through the handed-out record.
        EXPECT_EQ(back->identifier(), testCase.stored->identifier()) << testCase.name;
        EXPECT_EQ(back->bssid(), testCase.stored->bssid()) << testCase.name;
        EXPECT_EQ(back->rule(), testCase.stored->rule()) << testCase.name;
        EXPECT_EQ(back->isSecure(), testCase.stored->isSecure()) << testCase.name;
        EXPECT_TRUE(skyvet::isSameNetwork(*back, *testCase.stored)) << testCase.name;
        EXPECT_EQ(log.count("WLANRecord Created using") - linesBefore, testCase.creationLines) << testCase.name;
    }
}

TEST(WLANRecordTest, ListEncodingKeepsKeyOrderAndLeavesOutAbsentKeys) {
    const std::vector<std::shared_ptr<WLANRecord>> records = {
        WLANRecord::make("aa:bb", "aa:bb", "Home", true, WiFiRule::connect),
        WLANRecord::make("Cafe", std::nullopt, "Cafe", false, WiFiRule::ask),
    };
    auto text = platform::json::encodeString(records);
    ASSERT_TRUE(text) << text.error().description();
    // Absent values drop their key rather than appear as null: Cafe has no bssid key, and decoding
    // below gives nullopt for it again.
    EXPECT_EQ(*text,
              R"([{"bssid":"aa:bb","ssid":"Home","isSecure":true,"rule":"connect","identifier":"aa:bb"},)"
              R"({"ssid":"Cafe","isSecure":false,"rule":"ask","identifier":"Cafe"}])");
    auto decoded = platform::json::decode<std::vector<std::shared_ptr<WLANRecord>>>(*text);
    ASSERT_TRUE(decoded) << decoded.error().description();
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[1]->bssid(), std::nullopt);
    EXPECT_EQ((*decoded)[1]->rule(), WiFiRule::ask);
}

TEST(WLANRecordTest, RuleRawValuesAreExact) {
    EXPECT_EQ(platform::fromRaw<WiFiRule>("connect"), WiFiRule::connect);
    // Matching is by exact letter case; a stored rule spelled Connect has no value, which makes
    // its list entry unreadable.
    EXPECT_EQ(platform::fromRaw<WiFiRule>("Connect"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<WiFiRule>("ASK"), std::nullopt);
    std::vector<std::string_view> raws;
    for (auto rule : platform::allCases<WiFiRule>()) raws.push_back(rawValue(rule));
    // Order counts here too: allCases() must give the rules in this sequence.
    EXPECT_EQ(raws, (std::vector<std::string_view>{"connect", "disconnect", "skip", "ask"}));
}

}  // namespace
