/*
 * Covers the small base utilities: raw-value enumerations, hexadecimal, the mutex-guarded value,
 * the cache entry, UTF-8 validation and control characters. Two sample enumerations, one backed by
 * text and one by integers, are registered first because the enumeration templates work only
 * through such a specialisation. Most of the other checks run tables of named cases, so a failure
 * tells which input broke.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/CacheEntry.h"
#include "platform/base/ControlCharacters.h"
#include "platform/base/Guarded.h"
#include "platform/base/Hex.h"
#include "platform/base/RawValueEnumeration.h"
#include "platform/base/UTF8.h"

namespace sample {

enum class Colour { red, green };
// Has to live in the enumeration's own namespace, because fromRaw finds it by argument-dependent
// lookup.
constexpr std::string_view rawValue(Colour colour) { return colour == Colour::red ? "red" : "green"; }

// The gap between 1 and 7 gives the test an integer, 2, that fits the type but names no case.
enum class Level : std::int64_t { low = 1, high = 7 };

}  // namespace sample

template <>
struct platform::RawValues<sample::Colour> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "Colour";
    static constexpr std::array allCases{sample::Colour::red, sample::Colour::green};
};

// Needs no rawValue function of its own: the integral RawValue selects the generic one, which
// converts the underlying value.
template <>
struct platform::RawValues<sample::Level> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "Level";
    static constexpr std::array allCases{sample::Level::low, sample::Level::high};
};

namespace {

TEST(RawValueEnumeration, TextAndIntegerCasesReadBackExactly) {
    EXPECT_EQ(platform::fromRaw<sample::Colour>("green"), sample::Colour::green);
    // Only the letter case differs, which is enough for no match.
    EXPECT_EQ(platform::fromRaw<sample::Colour>("Green"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<sample::Colour>(""), std::nullopt);
    EXPECT_EQ(platform::fromRaw<sample::Level>(7), sample::Level::high);
    EXPECT_EQ(platform::fromRaw<sample::Level>(2), std::nullopt);
    EXPECT_EQ(platform::rawValue(sample::Level::low), 1);
    EXPECT_EQ(platform::allCases<sample::Level>().size(), 2U);
}

TEST(Hex, EncodesBothCasesAndReadsEitherDigit) {
    // The zero byte shows that leading zeros are kept, and the other two contain letters, so the
    // two cases give different texts.
    const std::vector<std::uint8_t> bytes{0x00, 0x9f, 0xAB};
    EXPECT_EQ(platform::hexEncode(bytes, platform::HexCase::lower), "009fab");
    EXPECT_EQ(platform::hexEncode(bytes, platform::HexCase::upper), "009FAB");
    EXPECT_EQ(platform::hexValue('b'), 11U);
    EXPECT_EQ(platform::hexValue('F'), 15U);
    EXPECT_EQ(platform::hexValue('g'), std::nullopt);
    // "/" comes directly before "0" in ASCII, so this checks the lower edge of the digit range.
    EXPECT_EQ(platform::hexValue('/'), std::nullopt);
    EXPECT_EQ(platform::hexDecode("009fAB"), bytes);
    // Empty text is valid and gives an empty vector, which is different from none.
    EXPECT_EQ(platform::hexDecode(""), std::vector<std::uint8_t>{});
    EXPECT_EQ(platform::hexDecode("009"), std::nullopt);
    EXPECT_EQ(platform::hexDecode("0g"), std::nullopt);
}

TEST(Guarded, ConcurrentUpdatesThroughWithAreNotLost) {
    platform::Guarded<int> counter{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) counter.with([](int& value) { ++value; });
        });
    }
    // Destroying a std::jthread joins it, so all 4 * 1000 increments are finished before the
    // counter is read.
    threads.clear();
    EXPECT_EQ(counter.get(), 4000);
    EXPECT_EQ(counter.exchange(1), 4000);
    EXPECT_EQ(counter.get(), 1);
}

// A fill from a read that a replacement overtook keeps nothing; a set value stays until replaced.
TEST(CacheEntry, AFillOvertakenByAReplacementKeepsNothing) {
    const struct {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*replace)(platform::CacheEntry<int>&);
        std::optional<int> after;
    } cases[] = {
        {"forgotten", [](platform::CacheEntry<int>& entry) { entry.forget(); }, std::nullopt},
        {"set", [](platform::CacheEntry<int>& entry) { entry.set(3); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CacheEntry<int> entry;
        const auto before = entry.read();
        c.replace(entry);
        // The entry has counted one replacement since before was read, when the count was 0, so
        // the value 1 is dropped.
        entry.keep(1, before);
        EXPECT_EQ(entry.read().value, c.after);
        const auto after = entry.read();
        // This read already includes the replacement, so the counts match and the fill is kept,
        // even over the 3 that was set.
        entry.keep(2, after);
        EXPECT_EQ(entry.read().value, 2);
    }
}

}  // namespace

namespace {

// The refused texts each break a different rule. For example, 0xed followed by 0xa0 is just past
// the 0x9f limit that keeps surrogates out, and 0xf4 followed by 0x90 is just past the 0x8f limit
// for U+10FFFF.
TEST(UTF8Test, AcceptsOnlyStrictUTF8) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"plain", "Cafe Wi-Fi", true},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xb6", true},
        {"overlong slash", "\xc0\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"cut short", "\xe2\x82", false},
        {"lone continuation", "\x80", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(platform::isValidUTF8(testCase.text), testCase.valid) << testCase.name;
    }
}

// What may not stand in a written line, key or entry: the C0 controls and DEL, never the bytes of
// a multi-byte character (read as signed, every one of them would be below 0x20).
TEST(ControlCharacters, AreTheASCIIControlsAndDeleteOnly) {
    // The NUL case gives its length of 3, as a view made from the bare literal would end before
    // the NUL. The unit separator, 0x1f, is the last C0 control.
    struct Case {
        const char* name;
        std::string_view text;
        bool hasControl;
    } cases[] = {
        {"empty", "", false},
        {"plain", "Caf\xc3\xa9 \xe2\x82\xac ~", false},
        {"bytes from 0x80 up", "\x80\x9f\xa0\xff", false},
        {"a line break inside", "name\nHidden=true", true},
        {"NUL", std::string_view("a\0b", 3), true},
        {"unit separator", "\x1f", true},
        {"delete", "\x7f", true},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(platform::hasControlCharacter(testCase.text), testCase.hasControl) << testCase.name;
    }
    // Evaluated by the compiler, which also proves that the function can be used in constant
    // expressions; the space, 0x20, is the first byte past the controls.
    static_assert(platform::isControlCharacter('\t') && !platform::isControlCharacter(' '));
}

}  // namespace
