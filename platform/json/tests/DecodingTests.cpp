/*
 * Checks the way from JSON text to a typed value or an error. Most checks are rows of a table that
 * pair a document with a rule, a function that reads a DecodingContext and returns text, so that
 * one parameterised test can compare results of many types. Failures are compared by kind and
 * coding path, while the wording of the detail stays free. Separate tests cover decoding from
 * bytes and the parser's own bound on nesting, which applies before a decoder runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/Json.h"

namespace {

using platform::json::DecodingContext;
using platform::json::DecodingErrorKind;

struct Item {
    std::int64_t id = 0;
    std::optional<std::string> name;

    static Item decode(const DecodingContext& c) {
        // Braced initialisers run left to right, so id is read before name; as the context keeps
        // the first fault, a bad id hides a bad name.
        return Item{.id = c.required<std::int64_t>("id"), .name = c.optional<std::string>("name")};
    }
};

struct Page {
    std::string title;
    std::vector<Item> items;

    static Page decode(const DecodingContext& c) {
        // The title is read before the items. The row FirstFaultInDeclarationOrder depends on
        // this: its document lacks a title and also has a bad id, and the fault must be
        // data.title.
        return Page{.title = c.required<std::string>("title"), .items = c.requiredArray<Item>("items")};
    }
};

// A recursive record, as a location forest is.
struct Node {
    // A vector may be declared with an incomplete element type, which lets the record contain
    // itself.
    std::vector<Node> children;

    static Node decode(const DecodingContext& c) {
        // Comes back to this function for each child; an empty array ends the recursion. Each
        // generation adds two steps to the coding path, the member name and the index, so a
        // maxDepth of 5 admits three nodes (children, [0], children, [0], children) and refuses
        // the fourth.
        return Node{.children = c.requiredArray<Node>("children")};
    }

    // Counts levels of nodes, a node without children being 1.
    std::size_t depth() const {
        std::size_t deepest = 0;
        for (const Node& child : children) deepest = std::max(deepest, child.depth());
        return deepest + 1;
    }
};

enum class Shade { light = 0, dark = 1 };

// An enumeration coded as its raw value: a number outside it is corrupt data.
Shade decodeShade(const DecodingContext& c) {
    auto raw = c.value<std::int64_t>();
    // Tested before the cast, which would otherwise give a Shade that matches no enumerator.
    if (raw != 0 && raw != 1) {
        c.fail(DecodingErrorKind::dataCorrupted,
               "Cannot initialize Shade from invalid value " + std::to_string(raw));
        // Faults do not throw, so something must be returned; decodeWith drops it once the state
        // holds an error.
        return Shade::light;
    }
    return static_cast<Shade>(raw);
}

// The overloads of show must stand above the templates that call them: for standard types,
// argument-dependent lookup does not search this namespace. This one streams a scalar, so false
// reads 0 and the double 2.0 reads 2, as the rows expect.
template <class T>
std::string show(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

template <class T>
std::string show(const std::optional<T>& value) {
    // The word keeps an empty optional apart from an empty text, which shows as nothing; compare
    // the rows OptionalNull and OptionalEmptyText.
    return value ? show(*value) : "none";
}

template <class T>
std::string show(const std::vector<T>& values) {
    std::string text = "[";
    // Text longer than the opening bracket means that something is already written and a comma is
    // due: 1 and 2 give [1,2].
    for (const T& value : values) text += (text.size() > 1 ? "," : "") + show(value);
    return text + "]";
}

// Needed even though the one row that reads a map expects a fault: requiredMember shows whatever
// type it reads, so it would not compile without this.
template <class T>
std::string show(const std::map<std::string, T>& values) {
    std::string text = "{";
    for (const auto& [key, value] : values) text += (text.size() > 1 ? "," : "") + key + ":" + show(value);
    return text + "}";
}

// A record rule reads the document and shows what it got.
using Rule = std::function<std::string(const DecodingContext&)>;

template <class T>
Rule requiredMember(const char* key) {
    // The lambda keeps the pointer, not a copy of the text, so the key must outlive the rule; the
    // rows pass string literals. After a fault the placeholder value is still shown, and
    // decodeWith then returns the error instead.
    return [key](const DecodingContext& c) { return show(c.required<T>(key)); };
}

// T is the type inside the optional. Absent and null both show as none, but a present value of the
// wrong type is still a fault.
template <class T>
Rule optionalMember(const char* key) {
    return [key](const DecodingContext& c) { return show(c.optional<T>(key)); };
}

struct Failure {
    DecodingErrorKind kind;
    // Empty when the fault lies with the document's top-level value.
    std::string path;
};

struct Case {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // characters that gtest accepts there.
    const char* name;
    const char* document;
    Rule rule;
    // The alternative held decides which half of the test runs: a text means success with that
    // result, a Failure means an error of that kind at that path.
    std::variant<std::string, Failure> expected;
    // Placed last with a default, so that just the rows about the depth guard need to give it.
    std::size_t maxDepth = platform::json::kDefaultMaxDepth;
};

Rule nestedPage() {
    // Reduces the page to its title and ids: title t with items 1 and 2 gives t[1,2].
    return [](const DecodingContext& c) {
        auto page = c.required<Page>("data");
        std::vector<std::int64_t> ids;
        for (const Item& item : page.items) ids.push_back(item.id);
        return page.title + show(ids);
    };
}

Rule nodeDepth() {
    // Decodes the top-level value itself, so fault paths start at children with no member name
    // before it.
    return [](const DecodingContext& c) { return show(c.value<Node>().depth()); };
}

const std::vector<Case>& cases() {
    using K = DecodingErrorKind;
    // The integer rows depend on how the parser stores a number. 9223372036854775808 arrives as an
    // unsigned integer and fails against the Int64 maximum, while 18446744073709551616 exceeds
    // UInt64 too and arrives as a double. 3.0 is a double without a fraction and decodes as 3; 1.5
    // is refused instead of being cut to 1.
    static const std::vector<Case> table = {
        {"RequiredPresent", R"({"id": 7})", requiredMember<std::int64_t>("id"), "7"},
        // Names are found as the object orders them: bytes unsigned, a prefix before its longer names.
        {"NameAmongItsPrefixes", R"({"ids": 1, "i": 2, "id": 3, "idé": 4})",
         requiredMember<std::int64_t>("id"), "3"},
        {"NameBeyondASCII", R"({"e": 1, "z": 2, "é": 3, "éa": 4})", requiredMember<std::int64_t>("é"), "3"},
        {"NameDiffersInCase", R"({"Id": 7})", requiredMember<std::int64_t>("id"),
         Failure{K::keyNotFound, "id"}},
        {"RequiredAbsent", R"({"ID": 7})", requiredMember<std::int64_t>("id"), Failure{K::keyNotFound, "id"}},
        {"RequiredNull", R"({"id": null})", requiredMember<std::int64_t>("id"),
         Failure{K::valueNotFound, "id"}},
        {"RequiredTextNull", R"({"name": null})", requiredMember<std::string>("name"),
         Failure{K::valueNotFound, "name"}},
        {"OptionalAbsent", R"({})", optionalMember<std::string>("name"), "none"},
        {"OptionalNull", R"({"name": null})", optionalMember<std::string>("name"), "none"},
        {"OptionalEmptyText", R"({"name": ""})", optionalMember<std::string>("name"), ""},
        {"OptionalWrongType", R"({"name": 5})", optionalMember<std::string>("name"),
         Failure{K::typeMismatch, "name"}},
        {"IntegerFromTrue", R"({"id": true})", requiredMember<std::int64_t>("id"),
         Failure{K::typeMismatch, "id"}},
        {"IntegerFromFraction", R"({"id": 1.5})", requiredMember<std::int64_t>("id"),
         Failure{K::dataCorrupted, "id"}},
        {"IntegerFromText", R"({"id": "1"})", requiredMember<std::int64_t>("id"),
         Failure{K::typeMismatch, "id"}},
        {"IntegerBeyondRange", R"({"id": 1e30})", requiredMember<std::int64_t>("id"),
         Failure{K::dataCorrupted, "id"}},
        {"IntegerFromWholeFloat", R"({"id": 3.0})", requiredMember<std::int64_t>("id"), "3"},
        {"IntegerAtLimit", R"({"id": -9223372036854775808})", requiredMember<std::int64_t>("id"),
         "-9223372036854775808"},
        // Integer texts beyond Int64 parse as doubles; those below used to round to Int64.min.
        {"IntegerJustBelowRange", R"({"id": -9223372036854775809})", requiredMember<std::int64_t>("id"),
         Failure{K::dataCorrupted, "id"}},
        {"IntegerBelowRangeRoundingToTheLimit", R"({"id": -9223372036854775900})",
         requiredMember<std::int64_t>("id"), Failure{K::dataCorrupted, "id"}},
        {"IntegerJustAboveRange", R"({"id": 9223372036854775808})", requiredMember<std::int64_t>("id"),
         Failure{K::dataCorrupted, "id"}},
        {"IntegerFarAboveRange", R"({"id": 18446744073709551616})", requiredMember<std::int64_t>("id"),
         Failure{K::dataCorrupted, "id"}},
        {"NarrowIntegerBeyondRange", R"({"id": 2147483648})", requiredMember<std::int32_t>("id"),
         Failure{K::dataCorrupted, "id"}},
        {"UnsignedFromNegative", R"({"id": -1})", requiredMember<std::uint64_t>("id"),
         Failure{K::dataCorrupted, "id"}},
        {"OptionalIntegerFromFraction", R"({"id": 0.5})", optionalMember<std::int64_t>("id"),
         Failure{K::dataCorrupted, "id"}},
        {"DoubleFromInteger", R"({"ratio": 2})", requiredMember<double>("ratio"), "2"},
        {"DoubleFromText", R"({"ratio": "2"})", requiredMember<double>("ratio"),
         Failure{K::typeMismatch, "ratio"}},
        {"FloatBeyondRange", R"({"ratio": 1e300})", requiredMember<float>("ratio"),
         Failure{K::dataCorrupted, "ratio"}},
        {"BoolFromNumber", R"({"on": 1})", requiredMember<bool>("on"), Failure{K::typeMismatch, "on"}},
        {"UnknownMemberIgnored", R"({"id": 4, "extra": {"deep": [1, "x", null]}})",
         requiredMember<std::int64_t>("id"), "4"},
        {"ArrayOfScalars", R"({"dns": ["1.1.1.1", "9.9.9.9"]})",
         requiredMember<std::vector<std::string>>("dns"), "[1.1.1.1,9.9.9.9]"},
        {"ArrayElementWrongType", R"({"dns": ["1.1.1.1", 9]})",
         requiredMember<std::vector<std::string>>("dns"), Failure{K::typeMismatch, "dns[1]"}},
        {"ArrayGivenObject", R"({"dns": {}})", requiredMember<std::vector<std::string>>("dns"),
         Failure{K::typeMismatch, "dns"}},
        {"DictionaryValueWrongType", R"({"sizes": {"a": 1, "b": "2"}})",
         requiredMember<std::map<std::string, int>>("sizes"), Failure{K::typeMismatch, "sizes.b"}},
        {"NestedRecords", R"({"data": {"title": "t", "items": [{"id": 1}, {"id": 2, "name": null}]}})",
         nestedPage(), "t[1,2]"},
        {"NestedPath", R"({"data": {"title": "t", "items": [{"id": 1}, {"id": 2}, {"id": "3"}]}})",
         nestedPage(), Failure{K::typeMismatch, "data.items[2].id"}},
        {"NestedKeyNotFound", R"({"data": {"title": "t", "items": [{"id": 1}, {"name": "x"}]}})",
         nestedPage(), Failure{K::keyNotFound, "data.items[1].id"}},
        {"FirstFaultInDeclarationOrder", R"({"data": {"items": [{"id": "x"}]}})", nestedPage(),
         Failure{K::keyNotFound, "data.title"}},
        {"NestedRecordNull", R"({"data": null})", nestedPage(), Failure{K::valueNotFound, "data"}},
        {"DocumentNotAnObject", R"([{"id": 1}])", requiredMember<std::int64_t>("id"),
         Failure{K::typeMismatch, ""}},
        {"DocumentNotJSON", R"({"id": )", requiredMember<std::int64_t>("id"), Failure{K::dataCorrupted, ""}},
        {"EnumerationFunction", R"({"shade": 1})",
         [](const DecodingContext& c) { return show(static_cast<int>(c.required("shade", decodeShade))); },
         "1"},
        {"EnumerationOutOfRange", R"({"shade": 3})",
         [](const DecodingContext& c) { return show(static_cast<int>(c.required("shade", decodeShade))); },
         Failure{K::dataCorrupted, "shade"}},
        {"TolerantMemberDropsItsFault", R"({"udp": [{"id": 1}, {}], "tcp": [{"id": 2}]})",
         [](const DecodingContext& c) {
             // The second udp item has no id, so the list as a whole is lost and the fallback is
             // an empty one; the items before the fault are not kept.
             auto udp = c.attempt<std::vector<Item>>("udp").value_or(std::vector<Item>{});
             auto tcp = c.attempt<std::vector<Item>>("tcp").value_or(std::vector<Item>{});
             // Zero udp items, one tcp item and failed() still false give 010. A fault leaking out
             // of the first attempt would change the last digit and make decodeWith return an
             // error.
             return show(udp.size()) + show(tcp.size()) + show(c.failed());
         },
         "010"},
        {"RawMember", R"({"data": [1, {"a": null}]})",
         [](const DecodingContext& c) { return c.raw("data")->dump() + (c.raw("none") ? "?" : ""); },
         R"([1,{"a":null}])"},
        {"DepthAtGuard", R"({"children": [{"children": [{"children": []}]}]})", nodeDepth(), "3", 5},
        {"DepthBeyondGuard", R"({"children": [{"children": [{"children": [{"children": []}]}]}]})",
         nodeDepth(), Failure{K::dataCorrupted, "children[0].children[0].children[0]"}, 5},
    };
    return table;
}

// gtest finds this function by its name and argument type when it prints a parameter; without it a
// row would appear as a dump of bytes.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// Holds no state; it binds the row type to the parameterised test.
class DecodingTest : public testing::TestWithParam<Case> {};

TEST_P(DecodingTest, DecodesOrFailsWhereExpected) {
    const Case& row = GetParam();
    auto document = platform::json::parse(std::string_view(row.document));
    // A parse error is carried over as the result, so a row whose document is not JSON passes
    // through the same checks as a decoding fault.
    auto result = document ? platform::json::decodeWith(*document, row.rule, row.maxDepth)
                           : std::expected<std::string, platform::Error>(std::unexpect, document.error());
    // Null when the row expects a Failure, which sends control to the checks after this block.
    if (const auto* value = std::get_if<std::string>(&row.expected)) {
        // Must be an ASSERT, which leaves the test on failure: the next line dereferences the
        // result, and that is undefined without a value.
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_EQ(*result, *value);
        return;
    }
    const Failure& failure = std::get<Failure>(row.expected);
    // The message is evaluated just when the assertion fails, which is when there is a value to
    // dereference.
    ASSERT_FALSE(result.has_value()) << "decoded " << *result;
    const platform::Error& error = result.error();
    // The error code is the raw value of the kind, so keyNotFound is compared as 2.
    EXPECT_TRUE(error.is("DecodingError", static_cast<std::int64_t>(failure.kind))) << error.description();
    const auto* payload = error.as<platform::json::DecodingError>();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->codingPath, failure.path);
    std::string heading(platform::json::rawValue(failure.kind));
    if (!failure.path.empty()) heading += " at " + failure.path;
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. For the row NestedPath the text must begin with "typeMismatch at data.items[2].id: ".
    EXPECT_EQ(error.description().rfind(heading + ": ", 0), 0u) << error.description();
}

INSTANTIATE_TEST_SUITE_P(Table, DecodingTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Names each test after its row instead of its index, so adding a row
                             // in the middle does not rename the others.
                             return std::string(info.param.name);
                         });

TEST(DecodeTest, TopLevelListFromBytes) {
    std::string text = R"([{"id": 1, "name": "a"}, {"id": 2}])";
    // The temporary bytes end with this statement, but the items own their strings, so the result
    // stays valid.
    auto items =
        platform::json::decode<std::vector<Item>>(std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(items.has_value()) << items.error().description();
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].name, "a");
    EXPECT_EQ((*items)[1].id, 2);
    EXPECT_EQ((*items)[1].name, std::nullopt);
}

// Nesting from outside input must end in an error, never in a stack overflow.
TEST(DecodeTest, HostileNestingStopsAtTheDefaultGuard) {
    // Each round opens an object and an array, so 20000 rounds make 40000 levels. The closing
    // brackets match, which leaves depth as the only fault; parse gives up at the 257th container,
    // and Node::decode does not run.
    std::string document;
    for (int level = 0; level < 20000; ++level) document += R"({"children":[)";
    for (int level = 0; level < 20000; ++level) document += "]}";
    auto node = platform::json::decode<Node>(std::string_view(document));
    ASSERT_FALSE(node.has_value());
    EXPECT_TRUE(
        node.error().is("DecodingError", static_cast<std::int64_t>(DecodingErrorKind::dataCorrupted)));
}

// A record with one unknown member nested `levels` arrays deep.
std::string recordWithDeepMember(std::size_t levels) {
    // The record's own object counts as a level too, so the document is levels + 1 containers
    // deep.
    return R"({"id": 4, "extra": )" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

// Parsing bounds the depth, so nothing recursive ever sees a deeper value: not the decoders, and
// not the copies and conversions of raw members, which know no guard of their own.
TEST(ParseTest, DocumentsDeeperThanTheBoundFailWithThePathOfTheFirstContainerTooDeep) {
    const std::size_t bound = platform::json::kMaxDocumentDepth;
    // With the bound at 256, 255 arrays inside the record make exactly 256 containers, the deepest
    // document accepted. Item does not read extra, so its depth does not matter to the decoder.
    auto withinBound = platform::json::decode<Item>(recordWithDeepMember(bound - 1));
    ASSERT_TRUE(withinBound.has_value()) << withinBound.error().description();
    EXPECT_EQ(withinBound->id, 4);

    std::string deepestPath = "extra";
    // The record and 255 arrays fill the bound, and the refused container would be the first
    // element of the innermost array. The path is therefore extra followed by 255 times [0], one
    // for each open array.
    for (std::size_t level = 1; level < bound; ++level) deepestPath += "[0]";
    // About 100 KB: enough to overflow the stack of a recursive copy.
    for (const std::size_t levels : {bound, std::size_t{50000}}) {
        auto document = platform::json::parse(recordWithDeepMember(levels));
        ASSERT_FALSE(document.has_value()) << levels;
        EXPECT_TRUE(document.error().is("DecodingError",
                                        static_cast<std::int64_t>(DecodingErrorKind::dataCorrupted)));
        const auto* payload = document.error().as<platform::json::DecodingError>();
        ASSERT_NE(payload, nullptr);
        // The same path for both lengths shows that parsing stops at the first container too deep,
        // not at the innermost one.
        EXPECT_EQ(payload->codingPath, deepestPath) << levels;
    }
}

TEST(ParseTest, PathsThroughObjectsAndArraysNameTheMembersAndIndexesPassed) {
    // The member a and the element true come before the deep part, so the path is right only if
    // the builder moves on to the latest member and counts the elements already stored.
    std::string document =
        R"({"a": 1, "b": [true, {"c": )" + std::string(300, '[') + std::string(300, ']') + "}]}";
    auto parsed = platform::json::parse(document);
    ASSERT_FALSE(parsed.has_value());
    std::string path = "b[1].c";
    // The outer object, the array b and the inner object take three of the 256 levels. That leaves
    // room for 253 arrays, and the loop adds one [0] for each.
    for (std::size_t level = 3; level < platform::json::kMaxDocumentDepth; ++level) path += "[0]";
    ASSERT_NE(parsed.error().as<platform::json::DecodingError>(), nullptr);
    EXPECT_EQ(parsed.error().as<platform::json::DecodingError>()->codingPath, path);
    // Not JSON at all still names the byte.
    auto broken = platform::json::parse(std::string_view(R"({"a": tru})"));
    ASSERT_FALSE(broken.has_value());
    // The misspelt literal is reported through the builder's parse_error, whose text gives the
    // byte position, not through the depth check, whose text gives the limit.
    EXPECT_NE(broken.error().description().find("at byte"), std::string::npos)
        << broken.error().description();
}

}  // namespace
