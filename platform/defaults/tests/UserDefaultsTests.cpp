#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "testbed/Files.h"
#include "testbed/ScopedHome.h"

namespace {

using platform::DefaultsValue;
using platform::UserDefaults;

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override { UserDefaults::resetForTesting(); }
    void TearDown() override { UserDefaults::resetForTesting(); }

    std::filesystem::path standardFile() const { return home_.configHome() / "tavrin" / "standard.json"; }

    testbed::ScopedHome home_;
};

TEST_F(UserDefaultsTest, EveryKindOfValueSurvivesAReloadFromDisk) {
    using Date = DefaultsValue::Date;
    const Date date{std::chrono::microseconds(1'700'000'000'123'457)};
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
    defaults->set("nan", std::numeric_limits<double>::quiet_NaN());
    // Nanoseconds are kept in memory but the file holds microseconds.
    defaults->set("precise date", Date{std::chrono::nanoseconds(1'700'000'000'123'456'789)});

    const auto file = home_.configHome() / "tavrin" / "round.trip-1_a.json";
    EXPECT_EQ(defaults->filePath(), file);
    EXPECT_EQ(testbed::permissionsOf(file), 0600u);
    EXPECT_EQ(testbed::permissionsOf(file.parent_path()), 0700u);

    UserDefaults::resetForTesting();
    auto reloaded = UserDefaults::suite("round.trip-1_a");
    ASSERT_NE(reloaded, defaults);
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reloaded->objectForKey(key), value) << key;
    }
    auto nan = reloaded->get<double>("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_EQ(reloaded->get<Date>("precise date"), Date{std::chrono::nanoseconds(1'700'000'000'123'457'000)});
}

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
        EXPECT_EQ(defaults->get<std::int64_t>("key").has_value(), c.stored && c.stored->is<std::int64_t>());
    }
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideNeverOverwritten) {
    const std::string unreadable[] = {
        "{\"truncated\": ",
        "[1, 2]",
        "{\"k\": {\"$data\": \"not*base64\"}}",
        "{\"k\": null}",
    };
    std::vector<std::pair<std::filesystem::path, std::string>> asides;
    for (std::size_t i = 0; i < std::size(unreadable); ++i) {
        SCOPED_TRACE(unreadable[i]);
        std::filesystem::create_directories(standardFile().parent_path());
        std::ofstream(standardFile()) << unreadable[i];
        UserDefaults::resetForTesting();

        testing::internal::CaptureStderr();
        auto defaults = UserDefaults::standard();
        EXPECT_EQ(defaults->objectForKey("k"), std::nullopt);
        const std::string report = testing::internal::GetCapturedStderr();

        auto aside = standardFile();
        aside += i == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(i);
        asides.emplace_back(aside, unreadable[i]);
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        EXPECT_NE(report.find(aside.string()), std::string::npos) << report;

        defaults->set("k", 1);
        EXPECT_EQ(testbed::readFile(standardFile()), "{\n  \"k\": 1\n}\n");
        for (const auto& [path, contents] : asides) EXPECT_EQ(testbed::readFile(path), contents) << path;
    }
}

TEST_F(UserDefaultsTest, ObserverGetsEachChangeOfItsKeyOnItsQueue) {
    auto defaults = UserDefaults::standard();
    auto queue = platform::DispatchQueue::serial("defaults observer");
    struct Call {
        std::optional<DefaultsValue> value;
        bool onQueue;
    };
    std::mutex mutex;
    std::vector<Call> calls;
    auto token = defaults->addObserver("k", queue, [&](const std::optional<DefaultsValue>& value) {
        std::lock_guard lock(mutex);
        calls.push_back({value, queue->isCurrent()});
    });

    defaults->set("k", 1);
    defaults->set("other", 2);
    defaults->set("k", "two");
    defaults->removeObject("k");
    defaults->removeObject("k");  // nothing left to remove: no change
    queue->sync([] {});
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].value, DefaultsValue(1));
        EXPECT_EQ(calls[1].value, DefaultsValue("two"));
        EXPECT_EQ(calls[2].value, std::nullopt);
        for (const Call& call : calls) EXPECT_TRUE(call.onQueue);
    }

    // A change queued before the token is dropped is not delivered after it.
    auto gate = platform::DispatchSemaphore::create(0);
    queue->async([gate] { gate->wait(); });
    defaults->set("k", 3);
    token.cancel();
    gate->signal();
    defaults->set("k", 4);
    queue->sync([] {});
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls.size(), 3u);
}

TEST(UserDefaultsDeathTest, SuiteNamesOutsideTheAllowedCharactersAreFatal) {
    for (const char* name : {"", "a/b", "..\\x", "with space", "grüße"}) {
        EXPECT_DEATH(UserDefaults::suite(name), "invalid suite name") << name;
    }
}

}  // namespace
