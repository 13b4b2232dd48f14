/*
 * Drives settings suites end to end against real files below the config home of home_. The usual
 * path is to put a file or a value in place, call resetForTesting so that the next lookup builds
 * an instance with nothing loaded, and compare what it returns with the text on disk. A lookup
 * does not touch the file; the first read or change loads it, so a capture of stderr has to begin
 * before that. Helpers plant odd files, find a member of the written JSON by its key path, and
 * build deep nesting or text that grows when escaped.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "testbed/Files.h"
#include "testbed/Recorder.h"
#include "testbed/ScopedHome.h"

namespace {

using platform::DefaultsValue;
using platform::UserDefaults;

class UserDefaultsTest : public testing::Test {
protected:
    // Suites sit in a registry shared by the whole process and keyed by file, so an instance left
    // by an earlier test could answer from its memory.
    void SetUp() override { UserDefaults::resetForTesting(); }
    void TearDown() override { UserDefaults::resetForTesting(); }

    // Spelled out here instead of taken from filePath(), so a suite that stored its file elsewhere
    // would fail these tests.
    std::filesystem::path standardFile() const { return home_.configHome() / "tavrin" / "standard.json"; }

    // Built before SetUp and destroyed after TearDown, so the registry is emptied while this home
    // is still in effect.
    testbed::ScopedHome home_;
};

TEST_F(UserDefaultsTest, EveryKindOfValueSurvivesAReloadFromDisk) {
    using Date = DefaultsValue::Date;
    // The last digit is not zero, so a date cut to milliseconds or seconds on its way to disk
    // would compare unequal.
    const Date date{std::chrono::microseconds(1'700'000'000'123'457)};
    // Chosen for what JSON could blur: a whole double such as 2.0 may come back as an integer,
    // zero bytes may end a text early, and a dictionary whose one key is "$data" may be taken for
    // tagged bytes. The date before 1970 lies one day and one microsecond before the epoch, which
    // tests the rounding of negative times.
    const std::vector<std::pair<std::string, DefaultsValue>> values = {
        {"true", true},
        {"false", false},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"quarter", 0.25},
        {"whole double", 2.0},
        {"negative infinity", -std::numeric_limits<double>::infinity()},
        {"text", "grüße \"quoted\"\n\t"},
        {"empty text", ""},
        {"bytes with zeros", DefaultsValue::Bytes{0, 1, 0, 255, 0}},
        {"no bytes", DefaultsValue::Bytes{}},
        {"date", date},
        {"date before 1970", Date{std::chrono::microseconds(-86'400'000'001)}},
        {"array", DefaultsValue::Array{1, "two", 3.5, DefaultsValue::Bytes{0}, date, DefaultsValue::Array{}}},
        {"dictionary",
         DefaultsValue::Dictionary{{"nested", DefaultsValue::Dictionary{{"a", false}}}, {"b", 7}}},
        {"dictionary like a tag", DefaultsValue::Dictionary{{"$data", "not bytes"}}},
        {"$date", "a key like a tag"},
    };
    auto defaults = UserDefaults::suite("round.trip-1_a");
    for (const auto& [key, value] : values) defaults->set(key, value);
    // NaN does not equal itself, so it cannot join the table and is checked with isnan after the
    // reload.
    defaults->set("nan", std::numeric_limits<double>::quiet_NaN());
    // Nanoseconds are kept in memory but the file holds microseconds.
    defaults->set("precise date", Date{std::chrono::nanoseconds(1'700'000'000'123'456'789)});

    const auto file = home_.configHome() / "tavrin" / "round.trip-1_a.json";
    EXPECT_EQ(defaults->filePath(), file);
    EXPECT_EQ(testbed::permissionsOf(file), 0600u);
    EXPECT_EQ(testbed::permissionsOf(file.parent_path()), 0700u);

    UserDefaults::resetForTesting();
    auto reloaded = UserDefaults::suite("round.trip-1_a");
    // The old instance is still held by defaults, so its address cannot be reused and a different
    // pointer proves that a new one was built.
    ASSERT_NE(reloaded, defaults);
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reloaded->objectForKey(key), value) << key;
    }
    auto nan = reloaded->get<double>("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    // The time ending in 123'456'789 comes back ending in 123'457'000: it is rounded to the
    // nearest microsecond, where cutting it off would give 123'456'000.
    EXPECT_EQ(reloaded->get<Date>("precise date"), Date{std::chrono::nanoseconds(1'700'000'000'123'457'000)});
}

// A typed read converts nothing: a stored 5 is 0.0 as a double, and the text "5" is 0 as an
// integer. Through these readers another kind looks just like an absent key; objectForKey tells
// the two apart.
TEST_F(UserDefaultsTest, TypedReadsGiveOnlyTheStoredKind) {
    struct Case {
        const char* name;
        std::optional<DefaultsValue> stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const Case cases[] = {
        {"absent", std::nullopt, false, 0, 0.0, std::nullopt},
        {"text of a number", DefaultsValue("5"), false, 0, 0.0, "5"},
        {"integer", DefaultsValue(5), false, 5, 0.0, std::nullopt},
        {"true", DefaultsValue(true), true, 0, 0.0, std::nullopt},
        {"double", DefaultsValue(1.0), false, 0, 1.0, std::nullopt},
    };
    auto defaults = UserDefaults::standard();
    // All cases share one key of one instance, so each also shows that the kind stored before it
    // leaves nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            defaults->set("key", *c.stored);
        } else {
            defaults->removeObject("key");
        }
        EXPECT_EQ(defaults->objectForKey("key"), c.stored);
        EXPECT_EQ(defaults->boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults->integerForKey("key"), c.asInteger);
        EXPECT_EQ(defaults->doubleForKey("key"), c.asDouble);
        EXPECT_EQ(defaults->stringForKey("key"), c.asString);
        // The 0 from integerForKey may mean absent, another kind or a stored 0; get has a value
        // just for a stored integer.
        EXPECT_EQ(defaults->get<std::int64_t>("key").has_value(), c.stored && c.stored->is<std::int64_t>());
    }
}

// What stands in a suite file's place, and how to recognise it once set aside.
struct UnreadableFileCase {
    const char* name;
    // Called with the folder in place and the name itself free.
    std::function<void(const std::filesystem::path& file)> make;
    // Asked again after each later case, so a file set aside early has to stay intact while others
    // join it.
    std::function<bool(const std::filesystem::path& aside)> keptAside;
};

std::function<void(const std::filesystem::path&)> fileWith(std::string contents) {
    // Captured by copy, because the parameter is gone by the time a test calls the lambda.
    return [contents](const std::filesystem::path& file) { std::ofstream(file) << contents; };
}

std::function<bool(const std::filesystem::path&)> fileHolding(std::string contents) {
    return [contents](const std::filesystem::path& aside) { return testbed::readFile(aside) == contents; };
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideNeverOverwritten) {
    // Each case has to fail as a whole file, not as one value in it: text that is no JSON, an
    // array at the top, 300 nested arrays where parsing reaches 256 levels in all, or something
    // that is not a regular file. The order matters, since the position of a case decides the name
    // it is set aside under.
    const UnreadableFileCase cases[] = {
        {"truncated", fileWith("{\"truncated\": "), fileHolding("{\"truncated\": ")},
        {"not an object", fileWith("[1, 2]"), fileHolding("[1, 2]")},
        {"nested too deeply", fileWith("{\"k\": " + std::string(300, '[') + std::string(300, ']') + "}"),
         fileHolding("{\"k\": " + std::string(300, '[') + std::string(300, ']') + "}")},
        // Read through, the link would show another file's content as ours; its target is
        // neither read nor touched.
        {"symbolic link",
         [](const std::filesystem::path& file) {
             std::ofstream(file.parent_path() / "elsewhere.json") << "{\"k\": 5}";
             std::filesystem::create_symlink(file.parent_path() / "elsewhere.json", file);
         },
         [](const std::filesystem::path& aside) {
             return std::filesystem::is_symlink(aside) &&
                    testbed::readFile(aside.parent_path() / "elsewhere.json") == "{\"k\": 5}";
         }},
        // Read as it is, a FIFO without a writer blocks the first use of the suite for ever.
        {"FIFO", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [](const std::filesystem::path& aside) { return std::filesystem::is_fifo(aside); }},
    };
    std::vector<std::pair<std::filesystem::path, std::function<bool(const std::filesystem::path&)>>> asides;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::filesystem::create_directories(standardFile().parent_path());
        // The case before ended with a set that wrote a good file here; mkfifo and create_symlink
        // both fail on a name that is taken.
        std::filesystem::remove(standardFile());
        cases[i].make(standardFile());
        UserDefaults::resetForTesting();

        testing::internal::CaptureStderr();
        auto defaults = UserDefaults::standard();
        // This read is what loads the file, so the report falls inside the capture.
        EXPECT_EQ(defaults->objectForKey("k"), std::nullopt);
        const std::string report = testing::internal::GetCapturedStderr();

        auto aside = standardFile();
        // Nothing set aside is cleared between cases, so case 0 takes ".corrupt", case 1 finds it
        // taken and gets ".corrupt.1", and the FIFO, case 4, ends at ".corrupt.4".
        aside += i == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(i);
        asides.emplace_back(aside, cases[i].keptAside);
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        EXPECT_NE(report.find(aside.string()), std::string::npos) << report;

        defaults->set("k", 1);
        EXPECT_EQ(testbed::readFile(standardFile()), "{\n  \"k\": 1\n}\n");
        // The name has to hold a file of its own now; a write through the link would have changed
        // its target instead.
        EXPECT_FALSE(std::filesystem::is_symlink(standardFile()));
        for (const auto& [path, kept] : asides) EXPECT_TRUE(kept(path)) << path;
    }
}

TEST_F(UserDefaultsTest, OneUnreadableValueReadsAsAbsentAndTheRestStays) {
    std::filesystem::create_directories(standardFile().parent_path());
    // The file parses as an object, but three members give no value: text that is not Base64, a
    // date of 9.1e9 seconds where 9e9 is the furthest that can be stored, and a null.
    std::ofstream(standardFile()) << R"({"bytes": {"$data": "not*base64"}, "far": {"$date": 9.1e9}, )"
                                  << R"("good": 1, "none": null, "text": "kept"})";
    testing::internal::CaptureStderr();
    auto defaults = UserDefaults::standard();
    EXPECT_EQ(defaults->objectForKey("good"), DefaultsValue(1));
    EXPECT_EQ(defaults->objectForKey("text"), DefaultsValue("kept"));
    for (const char* key : {"bytes", "far", "none"})
        EXPECT_EQ(defaults->objectForKey(key), std::nullopt) << key;
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    // Bad single values do not condemn the file: it stays under its name and is not moved away.
    EXPECT_FALSE(std::filesystem::exists(standardFile().string() + ".corrupt"));

    // What did not read stays in the file as it was, until its own key changes.
    defaults->set("good", 2);
    defaults->set("bytes", DefaultsValue::Bytes{1});
    defaults->removeObject("none");
    // "AQ==" is Base64 for the single byte 1, the new value of "bytes", and "none" is gone. "far"
    // was not touched and keeps its number, though 9.1e9 is now spelled 9100000000.0.
    EXPECT_EQ(
        testbed::readFile(standardFile()),
        "{\n  \"bytes\": {\n    \"$data\": \"AQ==\"\n  },\n  \"far\": {\n    \"$date\": 9100000000.0\n  },\n"
        "  \"good\": 2,\n  \"text\": \"kept\"\n}\n");
    UserDefaults::resetForTesting();
    // "far" still does not read, so this load reports it again; the capture just keeps that out of
    // the test's output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(UserDefaults::standard()->objectForKey("good"), DefaultsValue(2));
    testing::internal::GetCapturedStderr();
}

// The JSON text of a member of the suite's file, found by its key path, in compact form.
std::optional<std::string> memberInFile(const std::filesystem::path& file,
                                        const std::vector<std::string>& path) {
    // A missing file counts as an empty object, so a path with at least one key gives nullopt;
    // text that is not JSON throws and fails the test.
    auto member = nlohmann::json::parse(testbed::readFile(file).value_or("{}"));
    for (const auto& key : path) {
        // A dictionary that could be mistaken for a tagged value is written inside a lone
        // "$dictionary" member. Stepping through it here lets a path name just the user's keys:
        // "42", "tagged", "$date" finds a member that lies one object deeper. The step comes
        // before each key, so a dictionary found last is given with its wrapper.
        if (member.is_object() && member.size() == 1 && member.contains("$dictionary"))
            member = member["$dictionary"];
        if (!member.is_object() || !member.contains(key)) return std::nullopt;
        member = member[key];
    }
    return member.dump();
}

std::string compact(const std::string& text) { return nlohmann::json::parse(text).dump(); }

// Text of arrays nested `levels` deep around an empty one.
std::string nestedArrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST_F(UserDefaultsTest, AnUnreadableMemberOfADictionaryCostsThatMemberAlone) {
    // Each text is valid JSON, so the file as a whole parses and it is the value that cannot be
    // held. 9223372036854775808 is 2^63, one more than the largest std::int64_t.
    const struct {
        const char* name;
        std::string member;
    } cases[] = {
        {"null", "null"},
        {"date out of range", R"({"$date": 9.1e9})"},
        {"integer beyond 64 bits", "9223372036854775808"},
        {"bytes that are not Base64", R"({"$data": "not*base64"})"},
        {"an array holding a null", R"([1, null])"},
        // The member sits at level 2 of its suite key, so 99 levels of its own are the most that
        // reads and can be stored again.
        {"nested deeper than values are stored", nestedArrays(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTesting();
        std::filesystem::create_directories(standardFile().parent_path());
        // The same bad member is planted in three places: directly in "42", one dictionary further
        // down, and under a key named like a tag, which needs the "$dictionary" wrapper to be read
        // as a plain key.
        std::ofstream(standardFile(), std::ios::trunc)
            << R"({"42": {"shouldPassLAN": true, "bad": )" << c.member << R"(, "inner": {"ok": 1, "bad": )"
            << c.member << R"(}, "tagged": {"$dictionary": {"$date": )" << c.member
            << R"(}}}, "other": "kept"})";
        testing::internal::CaptureStderr();
        auto defaults = UserDefaults::standard();
        // What remains once the bad members are left out. "tagged" reads as an empty dictionary
        // and not as absent, although its one member failed.
        const DefaultsValue::Dictionary readable{{"shouldPassLAN", true},
                                                 {"inner", DefaultsValue::Dictionary{{"ok", 1}}},
                                                 {"tagged", DefaultsValue::Dictionary{}}};
        EXPECT_EQ(defaults->objectForKey("42"), DefaultsValue(readable));
        const std::string report = testing::internal::GetCapturedStderr();
        // Three members fail in one load, yet their problems are joined into a single line, each
        // led by its key path.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        EXPECT_NE(report.find("42.inner.bad: "), std::string::npos) << report;

        // Saved whole, as the user's settings are, with changes beside what did not read.
        auto changed = readable;
        changed.insert_or_assign("shouldPassLAN", false);
        changed.insert_or_assign("inner", DefaultsValue::Dictionary{{"ok", 2}});
        changed.insert_or_assign("added", "new");
        // The value passed in does not mention the bad members, because the reader never showed
        // them. Leaving them out must therefore not delete them from the file.
        ASSERT_TRUE(defaults->set("42", changed));
        // A change to another key writes the whole file anew too, and has to carry the kept
        // members along.
        ASSERT_TRUE(defaults->set("other", "changed"));
        for (const auto& path : std::vector<std::vector<std::string>>{
                 {"42", "bad"}, {"42", "inner", "bad"}, {"42", "tagged", "$date"}}) {
            EXPECT_EQ(memberInFile(standardFile(), path), compact(c.member)) << path.back();
        }
        UserDefaults::resetForTesting();
        testing::internal::CaptureStderr();
        defaults = UserDefaults::standard();
        EXPECT_EQ(defaults->objectForKey("42"), DefaultsValue(changed));
        testing::internal::GetCapturedStderr();

        // A member set in its place replaces it; a dictionary that is no longer one drops what it held.
        changed.insert_or_assign("bad", 3);
        changed.insert_or_assign("inner", "not a dictionary");
        changed.erase("tagged");
        ASSERT_TRUE(defaults->set("42", changed));
        EXPECT_EQ(memberInFile(standardFile(), {"42", "bad"}), "3");
        EXPECT_EQ(memberInFile(standardFile(), {"42", "inner"}), "\"not a dictionary\"");
        EXPECT_EQ(memberInFile(standardFile(), {"42", "tagged"}), std::nullopt);
        // Takes away the readable value and whatever is still kept under the key; if either
        // stayed, "42" would still be in the file.
        ASSERT_TRUE(defaults->removeObject("42"));
        EXPECT_EQ(memberInFile(standardFile(), {"42"}), std::nullopt);
    }
}

// Text that the file writes six times as long: each control character as "\u0001".
std::string controlCharacters(std::size_t length) { return std::string(length, '\x01'); }

TEST_F(UserDefaultsTest, AValueTheFileCouldNotReadBackIsRefusedWhenSet) {
    constexpr std::size_t MiB = 1u << 20;
    // The deepest value the file holds: dictionaries of one member named like a tag take two
    // levels of JSON each.
    DefaultsValue deepest = DefaultsValue::Date{std::chrono::seconds(9'000'000'000)};
    // The date is level 1 and 99 wrappers make 100, the most a value may have. In JSON that is 2 *
    // 99 levels for the wrappers, one for the date's tag and one for the file's object: 200,
    // within the 256 that parsing reaches.
    for (int level = 1; level < 100; ++level) deepest = DefaultsValue::Dictionary{{"$data", deepest}};
    // The limit of 16 MiB applies to the text of the whole file, not to the value in memory. 13
    // MiB of bytes become about 17.3 MiB of Base64, 3 MiB of control characters become 18 MiB of
    // escapes, and two texts of 9 MiB are too much just together.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, DefaultsValue>> before;
        DefaultsValue value;
        bool stored;
    } cases[] = {
        {"text over the limit", {}, std::string(17 * MiB, 'a'), false},
        {"bytes whose Base64 is over the limit", {}, DefaultsValue::Bytes(13 * MiB, 0xff), false},
        {"text whose escapes are over the limit", {}, controlCharacters(3 * MiB), false},
        {"text that takes the file over the limit",
         {{"earlier", std::string(9 * MiB, 'a')}},
         std::string(9 * MiB, 'b'),
         false},
        {"the deepest value", {}, deepest, true},
        {"a level deeper", {}, DefaultsValue::Array{deepest}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(standardFile());
        UserDefaults::resetForTesting();
        auto defaults = UserDefaults::standard();
        // The neighbour that a refused value must not harm; it also makes sure that a file exists
        // to compare with.
        ASSERT_TRUE(defaults->set("setting", "kept"));
        for (const auto& [key, value] : c.before) ASSERT_TRUE(defaults->set(key, value));
        const auto before = testbed::readFile(standardFile());
        testing::internal::CaptureStderr();
        EXPECT_EQ(defaults->set("value", c.value).has_value(), c.stored);
        const std::string report = testing::internal::GetCapturedStderr();
        // A refusal prints a line besides returning its error, while a value that is stored prints
        // nothing.
        EXPECT_EQ(report.empty(), c.stored) << report;
        // Compared without printing: the files run to megabytes.
        if (!c.stored) {
            EXPECT_FALSE(defaults->objectForKey("value").has_value());
            EXPECT_TRUE(testbed::readFile(standardFile()) == before);
        }
        // Whatever was set, the next start reads every setting.
        UserDefaults::resetForTesting();
        testing::internal::CaptureStderr();
        defaults = UserDefaults::standard();
        EXPECT_EQ(defaults->objectForKey("setting"), DefaultsValue("kept"));
        EXPECT_TRUE(defaults->objectForKey("value") == (c.stored ? std::optional(c.value) : std::nullopt));
        for (const auto& [key, value] : c.before) EXPECT_TRUE(defaults->objectForKey(key) == value) << key;
        // Silence means that the file was neither set aside nor found to hold a value that does
        // not read.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(UserDefaultsTest, AChangeThatWouldTakeAKeptMemberPastTheReadersDepthIsRefused) {
    // The unreadable member reaches as deep as parsing goes (the file's object, "k" and 254
    // arrays); alone in its dictionary, its name would take a level more to read back as a
    // member rather than as a tagged value.
    std::filesystem::create_directories(standardFile().parent_path());
    // Levels add up to 1 for the file, 1 for "k" and 254 arrays: 256. "other" beside it keeps
    // "$data" from being read as a tag, so it is an ordinary member that fails alone.
    std::ofstream(standardFile()) << R"({"k": {"other": 1, "$data": )" << nestedArrays(254) << "}}";
    testing::internal::CaptureStderr();
    auto defaults = UserDefaults::standard();
    EXPECT_EQ(defaults->objectForKey("k"), DefaultsValue(DefaultsValue::Dictionary{{"other", 1}}));
    testing::internal::GetCapturedStderr();

    testing::internal::CaptureStderr();
    // An empty dictionary would leave "$data" as the sole member, which then needs the
    // "$dictionary" wrapper and brings the file to 257 levels. The set is undone in memory as
    // well, so "other" must still be 1 afterwards.
    EXPECT_FALSE(defaults->set("k", DefaultsValue::Dictionary{}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("would not read back"), std::string::npos);
    EXPECT_EQ(defaults->objectForKey("k"), DefaultsValue(DefaultsValue::Dictionary{{"other", 1}}));
    // With "other" still beside the kept member no wrapper is needed, the depth stays at 256, and
    // the set goes through.
    ASSERT_TRUE(defaults->set("k", DefaultsValue::Dictionary{{"other", 2}}));
    UserDefaults::resetForTesting();
    testing::internal::CaptureStderr();
    EXPECT_EQ(UserDefaults::standard()->objectForKey("k"),
              DefaultsValue(DefaultsValue::Dictionary{{"other", 2}}));
    // The load still reports the member that does not read, so stderr is not empty; it must just
    // not say that the whole file was moved.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("set aside"), std::string::npos);
}

TEST_F(UserDefaultsTest, ADateTheFileCannotHoldIsRefusedWhenSet) {
    using Date = DefaultsValue::Date;
    using std::chrono::seconds;
    auto defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults->set("setting", "kept"));
    // The bounds themselves, 9'000'000'000 seconds either way from the epoch, can be stored, while
    // 9'100'000'000 cannot. A date inside an array or dictionary is held to the same range, and
    // refusing it refuses the whole container.
    const struct {
        const char* name;
        DefaultsValue value;
        bool stored;
    } cases[] = {
        {"latest readable", Date{seconds(9'000'000'000)}, true},
        {"earliest readable", Date{seconds(-9'000'000'000)}, true},
        {"centuries ahead", Date{seconds(9'100'000'000)}, false},
        {"centuries back", Date{seconds(-9'100'000'000)}, false},
        {"the clock's last moment", Date::max(), false},
        {"the clock's first moment", Date::min(), false},
        {"inside an array", DefaultsValue::Array{1, Date::max()}, false},
        {"inside a dictionary", DefaultsValue::Dictionary{{"when", Date{seconds(9'100'000'000)}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case stored, so that a refused date has to read as absent and not
        // as the previous one.
        defaults->removeObject("date");
        const auto before = testbed::readFile(standardFile());
        testing::internal::CaptureStderr();
        EXPECT_EQ(defaults->set("date", c.value).has_value(), c.stored);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report.empty(), c.stored) << report;
        if (c.stored) {
            EXPECT_EQ(defaults->objectForKey("date"), c.value);
        } else {
            EXPECT_EQ(defaults->objectForKey("date"), std::nullopt);
            EXPECT_EQ(testbed::readFile(standardFile()), before);
        }
        // Whatever was set, the next start reads every setting.
        UserDefaults::resetForTesting();
        testing::internal::CaptureStderr();
        defaults = UserDefaults::standard();
        EXPECT_EQ(defaults->objectForKey("setting"), DefaultsValue("kept"));
        EXPECT_EQ(defaults->objectForKey("date"), c.stored ? std::optional(c.value) : std::nullopt);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(UserDefaultsTest, AWiderConfigurationFolderIsNarrowedOnFirstUse) {
    const auto folder = standardFile().parent_path();
    std::filesystem::create_directories(folder);
    // The mode is set outright because create_directories leaves it to the umask; a folder that
    // was already 0700 would prove nothing.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // A read is enough: the folder is narrowed as the suite loads, even though it holds no file
    // yet.
    EXPECT_EQ(UserDefaults::standard()->objectForKey("k"), std::nullopt);
    EXPECT_EQ(testbed::permissionsOf(folder), 0700u);
}

TEST_F(UserDefaultsTest, AFailedWriteIsTheSettersOutcomeAndTheChangeStaysInMemory) {
    // A regular file where the folder should be: not even root can make the folder.
    const auto notAFolder = home_.home() / "config-is-a-file";
    { std::ofstream(notAFolder) << "x"; }
    // Has to precede the lookup, since an instance takes its path when it is made. Below a regular
    // file the load fails instead of finding no file, and setting aside fails as well, so the
    // suite gives up saving for as long as it lives.
    home_.env().set("XDG_CONFIG_HOME", notAFolder.string());
    UserDefaults::resetForTesting();
    auto defaults = UserDefaults::standard();

    testing::internal::CaptureStderr();
    const auto set = defaults->set("k", 1);
    const auto removed = defaults->removeObject("k");
    const auto setAgain = defaults->set("k", 2);
    const std::string report = testing::internal::GetCapturedStderr();

    ASSERT_FALSE(set.has_value());
    EXPECT_FALSE(set.error().description().empty());
    // The removal finds the 1 that stayed in memory, so it counts as a change and fails like the
    // sets.
    EXPECT_FALSE(removed.has_value());
    EXPECT_FALSE(setAgain.has_value());
    EXPECT_NE(report.find("changes will not be saved"), std::string::npos) << report;
    // All three changes took effect in memory in turn: 1, then absent, then 2.
    EXPECT_EQ(defaults->objectForKey("k"), DefaultsValue(2));
    // Removing what is not there writes nothing, so nothing fails.
    EXPECT_TRUE(defaults->removeObject("never set").has_value());
}

TEST_F(UserDefaultsTest, ASetThatLeavesTheFileAsItIsDoesNotReplaceIt) {
    // Replacing a file by renaming another over it gives the name a new inode, so the same number
    // means that nothing was written. 0 stands for no file.
    const auto inode = [&] {
        struct stat status {};
        return ::stat(standardFile().c_str(), &status) == 0 ? status.st_ino : 0;
    };
    auto defaults = UserDefaults::standard();
    auto queue = platform::DispatchQueue::serial("defaults observer");
    testbed::Recorder<std::optional<DefaultsValue>> seen;
    auto token = defaults->addObserver("k", queue, [&](const auto& value) { seen.record(value); });

    ASSERT_TRUE(defaults->set("k", 1).has_value());
    const auto written = inode();
    ASSERT_NE(written, 0u);
    ASSERT_TRUE(defaults->set("k", 1).has_value());
    EXPECT_EQ(inode(), written);
    // Read back by a fresh suite, the same text is not written again either.
    UserDefaults::resetForTesting();
    defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults->set("k", 1).has_value());
    EXPECT_EQ(inode(), written);
    ASSERT_TRUE(defaults->set("k", 2).has_value());
    EXPECT_NE(inode(), written);
    UserDefaults::resetForTesting();
    EXPECT_EQ(UserDefaults::standard()->objectForKey("k"), DefaultsValue(2));
    // Observers still hear every set, written or not.
    queue->sync([] {});
    // Just the two sets on the first instance count. Those after the reset go to other instances,
    // which have observers of their own.
    EXPECT_EQ(seen.count(), 2u);
}

TEST_F(UserDefaultsTest, ObserverGetsEachChangeOfItsKeyOnItsQueue) {
    auto defaults = UserDefaults::standard();
    auto queue = platform::DispatchQueue::serial("defaults observer");
    struct Call {
        std::optional<DefaultsValue> value;
        bool onQueue;
    };
    testbed::Recorder<Call> calls;
    auto token = defaults->addObserver("k", queue, [&](const std::optional<DefaultsValue>& value) {
        calls.record({value, queue->isCurrent()});
    });

    defaults->set("k", 1);
    defaults->set("other", 2);
    defaults->set("k", "two");
    defaults->removeObject("k");
    defaults->removeObject("k");  // nothing left to remove: no change
    // The queue is serial, so this empty block runs after the calls queued so far; once it
    // returns, they have all been recorded.
    queue->sync([] {});
    {
        const auto seen = calls.values();
        // Of five changes, one is for another key and the last removal finds nothing, which leaves
        // three calls.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].value, DefaultsValue(1));
        EXPECT_EQ(seen[1].value, DefaultsValue("two"));
        EXPECT_EQ(seen[2].value, std::nullopt);
        for (const Call& call : seen) EXPECT_TRUE(call.onQueue);
    }

    // A change queued before the token is dropped is not delivered after it.
    auto gate = platform::DispatchSemaphore::create(0);
    // Holds up the serial queue, so the call for 3 is surely still waiting when the token is
    // cancelled; otherwise it might already have run.
    queue->async([gate] { gate->wait(); });
    defaults->set("k", 3);
    token.cancel();
    // Must come before the sync below, which would otherwise wait behind the gate for ever.
    gate->signal();
    defaults->set("k", 4);
    queue->sync([] {});
    EXPECT_EQ(calls.count(), 3u);
}

TEST(UserDefaultsDeathTest, SuiteNamesOutsideTheAllowedCharactersAreFatal) {
    // A slash would lead out of the suite folder, and "grüße" fails because its non-ASCII bytes
    // are outside the allowed ranges. fatal ends the process, so each name is tried in a child
    // process and the loop goes on.
    for (const char* name : {"", "a/b", "..\\x", "with space", "grüße"}) {
        EXPECT_DEATH(UserDefaults::suite(name), "invalid suite name") << name;
    }
}

}  // namespace
