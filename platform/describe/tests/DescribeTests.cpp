/*
 * Checks the exact text of describe, debugDescribe, debugOptional and debugString against a table,
 * one named test per row. Sample types cover the ways a type can take part: an error through its
 * traits, a struct through members and an enumeration through a free function. Static assertions
 * pin down which types are accepted at all, so a change there stops the build instead of failing a
 * test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/describe/Describe.h"

namespace {

struct Offline {};

}  // namespace

// Supplies the domain, code and description that the expected error lines show. The specialization
// has to stand before the first use that would instantiate ErrorTraits for Offline, here the
// Error::from calls in the table.
template <>
struct platform::ErrorTraits<Offline> {
    static std::string domain(const Offline&) { return "NSURLErrorDomain"; }
    static std::int64_t code(const Offline&) { return -1009; }
    static std::string description(const Offline&) {
        return "The Internet connection appears to be offline.";
    }
};

namespace sample {

// Opts in through members; its debug form differs from its plain one.
struct Interface {
    std::string name;
    std::string description() const { return name; }
    std::string debugDescription() const { return "Interface(" + name + ")"; }
};

// An enumeration opts in through a free function in its own namespace.
enum class Rule { ask, always };
// Has to be declared before Describable is first checked for Rule, as the assertion on the map
// below does.
std::string description(Rule rule) { return rule == Rule::ask ? "ask" : "always"; }

}  // namespace sample

namespace {

using platform::debugDescribe;
using platform::debugOptional;
using platform::debugString;
using platform::describe;

// The check recurses through the list and the optional down to double.
static_assert(platform::Describable<std::vector<std::optional<double>>>);
static_assert(platform::Describable<std::map<std::string, sample::Rule>>);
// A char is left out of the integers, so it cannot slip through and print as a number.
static_assert(!platform::Describable<char>);
// Having ErrorTraits does not make Offline describable; it must first be turned into an Error.
static_assert(!platform::Describable<std::vector<Offline>>);

struct Case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Already computed when the row is built, so the test body only compares two strings.
    std::string text;
    std::string expected;
};

const std::vector<Case>& cases() {
    // Built once, on the first call. The control character row passes the length 7 because its
    // text ends in a NUL that a plain literal conversion would drop. The smallest 64-bit integer
    // is written as a subtraction because its magnitude does not fit the signed type. The row
    // without a description uses the raw string delimiter x, since its expected text contains a
    // parenthesis followed by a quote, which would end a plain raw string early. 16777218 is the
    // next float after 2^24, so it is the first to turn exponential.
    static const std::vector<Case> table = {
        {"OptionalText", debugOptional(std::optional<std::string>("a\"b\\c\n")), R"(Optional("a\"b\\c\n"))"},
        {"OptionalEmpty", debugOptional(std::optional<std::string>()), "nil"},
        {"OptionalInteger", describe(std::optional<int>(5)), "Optional(5)"},
        {"OptionalError", describe(std::optional<platform::Error>(platform::Error::from(Offline{}))),
         R"(Optional(Error Domain=NSURLErrorDomain Code=-1009 "The Internet connection appears to be offline."))"},
        {"ListOfTexts", describe(std::vector<std::string>{"a", "b"}), R"(["a", "b"])"},
        {"ListOfIntegers", describe(std::vector<int>{1, 2}), "[1, 2]"},
        {"EmptyList", describe(std::vector<int>{}), "[]"},
        {"SetOfTexts", describe(std::set<std::string>{"wlan0", "eth0"}), R"(["eth0", "wlan0"])"},
        {"Dictionary", describe(std::map<std::string, int>{{"a", 1}, {"b", 2}}), R"(["a": 1, "b": 2])"},
        {"EmptyDictionary", describe(std::map<std::string, int>{}), "[:]"},
        {"Fraction", describe(0.25), "0.25"},
        {"WholeDouble", describe(2.0), "2.0"},
        {"NegativeDouble", describe(-1.5), "-1.5"},
        {"ShortestDouble", describe(0.1 + 0.2), "0.30000000000000004"},
        {"LargeWholeDouble", describe(1e15), "1000000000000000.0"},
        {"BeyondExactIntegers", describe(1e16), "1e+16"},
        {"SmallDecimal", describe(0.0001), "0.0001"},
        {"TinyDouble", describe(0.00001), "1e-05"},
        {"NotANumber", describe(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {"NegativeInfinity", describe(-std::numeric_limits<double>::infinity()), "-inf"},
        {"Float", describe(0.1f), "0.1"},
        {"WholeFloat", describe(16777216.0f), "16777216.0"},
        {"FloatBeyondExactIntegers", describe(16777218.0f), "1.6777218e+07"},
        {"Bool", describe(std::vector<bool>{true, false}), "[true, false]"},
        {"Integers", describe(std::int64_t{-9223372036854775807 - 1}) + " " + describe(std::uint8_t{200}),
         "-9223372036854775808 200"},
        {"PlainText", describe(std::string("a\"b")), "a\"b"},
        {"DebugText", debugDescribe("it's\ta\\b"), R"("it\'s\ta\\b")"},
        {"ControlCharacters", debugString(std::string("\x1B[0m\x01\x7F\0", 7)),
         R"("\u{1B}[0m\u{01}\u{7F}\0")"},
        {"NonASCIIUnchanged", debugString("Zürich"), "\"Zürich\""},
        {"ErrorLine", describe(platform::Error::from(Offline{})),
         R"(Error Domain=NSURLErrorDomain Code=-1009 "The Internet connection appears to be offline.")"},
        {"ErrorWithoutDescription", describe(platform::Error("HTTPBody is nil", 777, "")),
         R"x(Error Domain=HTTPBody is nil Code=777 "(null)")x"},
        {"MemberDescription", describe(sample::Interface{"utun3"}), "utun3"},
        {"MemberDebugDescriptionInList", describe(std::vector<sample::Interface>{{"utun3"}}),
         "[Interface(utun3)]"},
        {"FreeDescription", describe(std::optional<sample::Rule>(sample::Rule::always)), "Optional(always)"},
    };
    return table;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the raw bytes of the row.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class DescribeTest : public testing::TestWithParam<Case> {};

TEST_P(DescribeTest, PrintsExactText) { EXPECT_EQ(GetParam().text, GetParam().expected); }

// The generator names tests after their rows, as in Table/DescribeTest.PrintsExactText/Fraction;
// by default they would carry an index that shifts when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Table, DescribeTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
