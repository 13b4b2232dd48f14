#include <gtest/gtest.h>

#include <string>

#include "platform/base/UTF8.h"
#include "platform/describe/LoggableText.h"

namespace {

using platform::loggableText;

TEST(LoggableTextTest, KeepsNoSecretOfAURLAndNoControlCharacter) {
    struct Case {
        std::string text;
        std::string loggable;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"tavrin://open?token=abc#x", "tavrin://open"},
        {"tavrin:a#frag?notquery", "tavrin:a"},
        {"TAVRIN:x", "TAVRIN:x"},
        {"Tavrin://jo:s3cret@open/path?x", "Tavrin://open/path"},
        {"tavrin://tok@en@host", "tavrin://host"},
        {"tavrin:mail@example.org", "tavrin:mail@example.org"},
        {"file://host/a@b.morvik", "file://host/a@b.morvik"},
        {"tavrin://open\nFAKE LINE", "tavrin://open\\u{0A}FAKE LINE"},
        {"tavrin://open%0AFAKE%00LINE", "tavrin://open%0AFAKE%00LINE"},
        {"tavrin:\x1b[31mred\x7f", "tavrin:\\u{1B}[31mred\\u{7F}"},
        {"tavrin:a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c\xC2\x85"
         "d",
         "tavrin:a\\u{2028}b\\u{2029}c\\u{85}d"},
        {std::string("tavrin:a\0b", 10), "tavrin:a\\u{00}b"},
        {"tavrin:\xFF"
         "a",
         "tavrin:" + replacement + "a"},
        {"tavrin:\xC0\xAF", "tavrin:" + replacement + replacement},
        {"tavrin:\xED\xA0\x80", "tavrin:" + replacement + replacement + replacement},
        {"tavrin:caf\xC3\xA9\xE2\x82", "tavrin:caf\xC3\xA9" + replacement + replacement},
        {"/home/al/new\r\nline.morvik", "/home/al/new\\u{0D}\\u{0A}line.morvik"},
        {"/tmp/what?.morvik#1", "/tmp/what?.morvik#1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(loggableText(c.text), c.loggable);
    }
}

TEST(LoggableTextTest, CutsLongTextsBetweenCharactersAndMarksTheCut) {
    std::string path;
    for (int i = 0; i < 500'000; ++i) path += "\xC3\xA9";  // two bytes each
    const std::string loggable = loggableText("tavrin:" + path);
    EXPECT_EQ(loggable.size(), 256u);  // 7 + 123 * 2 + the three bytes of "…"
    EXPECT_TRUE(platform::isValidUTF8(loggable));
    EXPECT_TRUE(loggable.starts_with("tavrin:\xC3\xA9"));
    EXPECT_TRUE(loggable.ends_with("\xC3\xA9\xE2\x80\xA6"));
    // An escape is never cut in two.
    const std::string lines = loggableText(std::string(100, '\n'), 20);
    EXPECT_EQ(lines, "\\u{0A}\\u{0A}\xE2\x80\xA6");  // a third would leave no room for "…"
    EXPECT_EQ(loggableText("abc", 3), "abc");
}

}  // namespace
