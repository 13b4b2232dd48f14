/*
 * Pins the colours of the palette and the rules that derive control colours and numbers from a
 * state. Palette entries come from a fallback that a colors.json in the framework bundle may
 * replace, and an entry called twice returns the same object. Tests that need their own
 * colors.json therefore run in a child process, where nothing has been read yet, and report back
 * by exit code. The remaining tests cover StateColors and StateFloats, which fill in missing
 * values and then pick one by ControlState.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "facetta/Palette.h"
#include "facetta/Theme.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/desktop/Appearance.h"
#include "testbed/TempDir.h"

namespace {

using facetta::ControlState;
using facetta::Palette;
using facetta::StateColors;
using facetta::StateFloats;

struct PaletteRow {
    const char* name;
    // A pointer to a static function, not to a data member. Its type also selects the form that
    // takes no colour scheme.
    const QColor& (*member)();
    int red;
    int green;
    int blue;
    // Kept as a fraction because some entries are not whole steps of 255. 0.20183208 and 0.203125
    // differ by about 0.0013, far more than the tolerance used below, so they cannot be mixed up
    // unnoticed.
    double alpha;
};

// With the shipped colors.json (no assets), every entry is its fallback.
TEST(Palette, EveryEntryWithShippedAssets) {
    // The name in a row serves only the failure message, while the pointer decides which entry is
    // read. A new palette entry needs a row of its own here to be covered.
    const PaletteRow rows[] = {
        {"regularTextColor", &Palette::regularTextColor, 255, 255, 255, 1.0},
        {"secondaryTextColor", &Palette::secondaryTextColor, 255, 255, 255, 0.7985255},
        {"regularBorderColor", &Palette::regularBorderColor, 115, 139, 255, 1.0},
        {"secondaryBorderColor", &Palette::secondaryBorderColor, 255, 255, 255, 0.3},
        {"applicationBackgroundStartColor", &Palette::applicationBackgroundStartColor, 86, 149, 253, 1.0},
        {"applicationBackgroundEndColor", &Palette::applicationBackgroundEndColor, 14, 78, 255, 1.0},
        {"applicationErrorColor", &Palette::applicationErrorColor, 251, 61, 73, 1.0},
        {"regularActionButtonStartColor", &Palette::regularActionButtonStartColor, 32, 223, 158, 1.0},
        {"regularActionButtonEndColor", &Palette::regularActionButtonEndColor, 19, 207, 143, 1.0},
        {"menuButtonColor", &Palette::menuButtonColor, 27, 76, 197, 1.0},
        {"accountButtonColor", &Palette::accountButtonColor, 27, 76, 197, 1.0},
        {"supportButtonColor", &Palette::supportButtonColor, 255, 255, 255, 1.0},
        {"popUpButtonColor", &Palette::popUpButtonColor, 0, 107, 222, 1.0},
        {"wlanTableControlColor", &Palette::wlanTableControlColor, 84, 152, 232, 1.0},
        {"wlanTableHeaderColor", &Palette::wlanTableHeaderColor, 54, 132, 225, 1.0},
        {"wlanTableBackgroundColor", &Palette::wlanTableBackgroundColor, 0, 107, 222, 1.0},
        {"killSwitchIndicatorColor", &Palette::killSwitchIndicatorColor, 32, 223, 158, 1.0},
        {"infoSeparatorColor", &Palette::infoSeparatorColor, 255, 222, 222, 0.2},
        {"qualityBackground", &Palette::qualityBackground, 255, 255, 255, 0.5},
        {"focusColor", &Palette::focusColor, 40, 155, 240, 1.0},
        {"secondaryBlockColor", &Palette::secondaryBlockColor, 40, 155, 240, 0.2},
        {"regularBlockColor", &Palette::regularBlockColor, 27, 76, 197, 1.0},
        {"menuTooltipColor", &Palette::menuTooltipColor, 13, 55, 163, 1.0},
        {"locationSectionColor", &Palette::locationSectionColor, 13, 55, 163, 1.0},
        {"locationsSelectEndColor", &Palette::locationsSelectEndColor, 27, 76, 197, 1.0},
        {"locationsSelectStartColor", &Palette::locationsSelectStartColor, 47, 166, 248, 1.0},
        {"locationsHoverColor", &Palette::locationsHoverColor, 0, 90, 213, 1.0},
        {"locationBorderColor", &Palette::locationBorderColor, 255, 255, 255, 0.3},
        {"locationSectionTitleColor", &Palette::locationSectionTitleColor, 255, 255, 255, 0.5},
        {"pulseStartColor", &Palette::pulseStartColor, 255, 255, 255, 0.20183208},
        {"pulseEndColor", &Palette::pulseEndColor, 255, 255, 255, 0.203125},
        {"pulseEnabledEndColor", &Palette::pulseEnabledEndColor, 255, 255, 255, 0.203125},
        {"pulseEnabledStartColor", &Palette::pulseEnabledStartColor, 255, 255, 255, 0.203125},
        {"vpnButtonBackgroundEndColor", &Palette::vpnButtonBackgroundEndColor, 228, 238, 255, 1.0},
        {"vpnButtonBackgroundStartColor", &Palette::vpnButtonBackgroundStartColor, 255, 255, 255, 1.0},
        {"vpnButtonEnabledBackgroundEndColor", &Palette::vpnButtonEnabledBackgroundEndColor, 228, 238, 255,
         1.0},
        {"vpnButtonEnabledBackgroundCenterColor", &Palette::vpnButtonEnabledBackgroundCenterColor, 255, 255,
         255, 1.0},
        {"vpnButtonEnabledBackgroundStartColor", &Palette::vpnButtonEnabledBackgroundStartColor, 255, 255,
         255, 1.0},
        {"powerEnabledColor", &Palette::powerEnabledColor, 2, 177, 117, 1.0},
        {"powerDisabledColor", &Palette::powerDisabledColor, 77, 102, 158, 1.0},
        {"powerConnectingColor", &Palette::powerConnectingColor, 254, 153, 1, 1.0},
        {"powerDisconnectingColor", &Palette::powerDisconnectingColor, 255, 22, 37, 1.0},
        {"systemGreenColor", &Palette::systemGreenColor, 40, 167, 69, 1.0},
        {"systemRedColor", &Palette::systemRedColor, 220, 53, 69, 1.0},
        {"systemOrangeColor", &Palette::systemOrangeColor, 255, 149, 0, 1.0},
        {"systemBlueColor", &Palette::systemBlueColor, 0, 122, 255, 1.0},
        {"systemPinkColor", &Palette::systemPinkColor, 255, 45, 85, 1.0},
    };
    for (const auto& row : rows) {
        // Held by reference so that its address can be compared with that of a second call below.
        // Callers may keep such a reference, as the entry is not rebuilt when asked for again.
        const QColor& color = row.member();
        EXPECT_EQ(color.red(), row.red) << row.name;
        EXPECT_EQ(color.green(), row.green) << row.name;
        EXPECT_EQ(color.blue(), row.blue) << row.name;
        // One step of 16 bits is 1 / 65535, about 1.5e-5, so the tolerance is just above a single
        // step.
        EXPECT_NEAR(color.alphaF(), row.alpha, 2e-5) << row.name;  // QColor keeps 16 bits
        EXPECT_EQ(&row.member(), &color) << row.name;
    }
    // Checks that the channel is exactly 115 of 255 when read as a fraction, which the
    // whole-number checks above cannot show.
    EXPECT_FLOAT_EQ(Palette::regularBorderColor().redF(), 115.0f / 255.0f);
}

// Touch-bar bezels name their colour by member; the shipped assets give each a dark variant.
TEST(Palette, BezelColoursByNameInBothSchemes) {
    using platform::ColorScheme;
    struct Row {
        const char* name;
        // The light values are the ones from the table above written in hexadecimal: 0x28, 0xA7,
        // 0x45 is 40, 167, 69.
        QColor light;
        QColor dark;
    };
    // The last row has no dark variant, so both schemes must give the same colour.
    const Row rows[] = {
        {"systemGreenColor", QColor(0x28, 0xA7, 0x45), QColor(0x32, 0xD7, 0x4B)},
        {"systemRedColor", QColor(0xDC, 0x35, 0x45), QColor(0xFF, 0x45, 0x3A)},
        {"systemOrangeColor", QColor(0xFF, 0x95, 0x00), QColor(0xFF, 0x9F, 0x0A)},
        {"systemBlueColor", QColor(0x00, 0x7A, 0xFF), QColor(0x0A, 0x84, 0xFF)},
        {"systemPinkColor", QColor(0xFF, 0x2D, 0x55), QColor(0xFF, 0x37, 0x5F)},
        {"focusColor", Palette::focusColor(), Palette::focusColor()},
    };
    for (const auto& row : rows) {
        // The result is an optional. An unknown name would compare unequal to the colour and fail
        // here without being dereferenced.
        EXPECT_EQ(Palette::byName(row.name, ColorScheme::light), row.light) << row.name;
        EXPECT_EQ(Palette::byName(row.name, ColorScheme::dark), row.dark) << row.name;
    }
    // Names must match in full: a different capital, a missing "Color" or another spelling finds
    // nothing, and neither does the empty name.
    for (const char* unknown : {"", "SystemPink", "systemPink", "systemPinkColour"}) {
        EXPECT_EQ(Palette::byName(unknown, ColorScheme::light), std::nullopt) << unknown;
    }
}

// Run in a child process (a fresh one, as death tests are), so its first use reads this bundle.
TEST(PaletteDeathTest, AssetReplacesBothPulseEnabledColoursOnly) {
    testbed::TempDir folder;
    std::filesystem::create_directories(folder.path() / "facetta");
    // Written before the child process starts, so that the bundle is complete when the palette
    // first looks for it. The identifier is what the framework bundle is found by.
    std::ofstream(folder.path() / "facetta" / "Info.json") << R"({"CFBundleIdentifier": "com.tavrin.macos.Facetta"})";
    // The colour text is red, green, blue, alpha: "#FF000080" is red with alpha 0x80 = 128. This
    // differs from Qt's own eight-digit form, which puts alpha first. The second entry cannot be
    // parsed, so its fallback has to stay.
    std::ofstream(folder.path() / "facetta" / "colors.json")
        << R"({"PulseEnabledEndColor": "#FF000080", "PulseEndColor": "not a colour"})";
    // A failed expectation inside the child would not reach the parent's test result, so the child
    // gathers its checks in booleans and exits with 0 only if they hold. The single
    // PulseEnabledEndColor entry must change both the enabled end and the enabled start colour,
    // while the two plain pulse colours keep their fallbacks.
    EXPECT_EXIT(
        {
            platform::ScopedMainBundle bundle(platform::Bundle::create({}, folder.path()));
            const QColor expected(255, 0, 0, 128);
            const bool replaced = Palette::pulseEnabledEndColor() == expected && Palette::pulseEnabledStartColor() == expected;
            const bool othersKept = Palette::pulseEndColor() == Palette::fromComponents(255, 255, 255, 0.203125) &&
                                    Palette::pulseStartColor() == Palette::fromComponents(255, 255, 255, 0.20183208);
            std::exit(replaced && othersKept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An asset's dark variant serves only the dark scheme; its light look stays the fallback unless
// "any" is given; an object with another key is malformed and counts as absent.
TEST(PaletteDeathTest, DarkVariantsServeTheDarkSchemeOnly) {
    testbed::TempDir folder;
    std::filesystem::create_directories(folder.path() / "facetta");
    std::ofstream(folder.path() / "facetta" / "Info.json")
        << R"({"CFBundleIdentifier": "com.tavrin.macos.Facetta"})";
    // Three cases in one file: only "dark" given, "any" and "dark" both given, and an unknown key
    // that makes the entry malformed. The two adjacent literals join into one JSON text.
    std::ofstream(folder.path() / "facetta" / "colors.json")
        << R"({"VPNButtonBackgroundStart": {"dark": "#102030"}, "VPNButtonBackgroundEnd": {"any": "#010203", "dark": "#405060"},)"
        << R"( "PowerEnabled": {"sepia": "#405060"}})";
    // The start colour stays white in the light scheme and becomes 0x10, 0x20, 0x30 = 16, 32, 48
    // in the dark one. The end colour takes "any" when no scheme is named. The malformed entry
    // falls back even in the dark scheme, and focusColor, which the file does not mention, is the
    // same with and without the dark scheme.
    EXPECT_EXIT(
        {
            platform::ScopedMainBundle bundle(platform::Bundle::create({}, folder.path()));
            using platform::ColorScheme;
            const bool start =
                Palette::vpnButtonBackgroundStartColor() == Palette::fromComponents(255, 255, 255, 1) &&
                Palette::vpnButtonBackgroundStartColor(ColorScheme::light) ==
                    Palette::vpnButtonBackgroundStartColor() &&
                Palette::vpnButtonBackgroundStartColor(ColorScheme::dark) == QColor(16, 32, 48);
            const bool end = Palette::vpnButtonBackgroundEndColor() == QColor(1, 2, 3) &&
                             Palette::vpnButtonBackgroundEndColor(ColorScheme::dark) == QColor(64, 80, 96);
            const bool malformed =
                Palette::powerEnabledColor(ColorScheme::dark) == Palette::fromComponents(2, 177, 117, 1);
            const bool unnamed = Palette::focusColor(ColorScheme::dark) == Palette::focusColor();
            std::exit(start && end && malformed && unnamed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Palette, FirstUseRacingGivesOneObject) {
    constexpr int kThreads = 8;
    // Sized before the threads start and never resized. Each thread writes only its own slot, so
    // the vector needs no lock.
    std::vector<const QColor*> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        // The index is captured by value, because the loop variable moves on while the thread is
        // still starting. The rest is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([&, index] {
            // Threads spin here until the flag is set, so that their calls fall as close together
            // as possible instead of following the order of creation.
            while (!go.load()) {
            }
            seen[index] = &Palette::menuTooltipColor();
        });
    }
    go = true;
    // Joining comes before reading: it makes the pointers written by the threads visible here.
    for (auto& thread : threads) thread.join();
    for (const QColor* each : seen) EXPECT_EQ(each, seen.front());
}

TEST(StateColors, DerivedByPolicy) {
    const QColor c(100, 150, 200);
    // With no policy given, the disabled and hover colours are the enabled one at alpha 0.5 and
    // 0.1, while the highlight moves a fifth of the way to white: 100 + 155 / 5 = 131 for red.
    const auto alpha = StateColors::with(c);
    EXPECT_NEAR(alpha.disabledColor.alphaF(), 0.5, 1e-3);
    EXPECT_NEAR(alpha.hoverColor.alphaF(), 0.1, 1e-3);
    EXPECT_EQ(alpha.highlightColor.red(), 100 + (255 - 100) / 5);
    EXPECT_EQ(alpha.enabledColor, c);
    // The three empty optionals stand for disabled, highlight and hover, which are then derived by
    // the policy.
    const auto shadowed = StateColors::with(c, std::nullopt, std::nullopt, std::nullopt,
                                            StateColors::ReplacementPolicy::shadowed);
    EXPECT_NEAR(shadowed.disabledColor.alphaF(), 0.5, 1e-3);
    // Shadowing darkens instead of fading: red 100 becomes 90 for hover and 60 for highlight. The
    // disabled colour is still the half-transparent one.
    EXPECT_EQ(shadowed.hoverColor.red(), 90);
    EXPECT_EQ(shadowed.highlightColor.red(), 60);
    const auto same = StateColors::with(c, std::nullopt, std::nullopt, std::nullopt,
                                        StateColors::ReplacementPolicy::sameAsEnabled);
    EXPECT_EQ(same.disabledColor, c);
    EXPECT_EQ(same.highlightColor, c);
    EXPECT_EQ(same.hoverColor, c);
    const QColor given(1, 2, 3);
    // A colour that is passed in is used as it is, and the policy fills only the gaps.
    EXPECT_EQ(StateColors::with(c, given).disabledColor, given);
}

TEST(StateFloats, MissingValuesTakeEnabled) {
    // The order is enabled, disabled, highlight, hover. The skipped disabled value and the omitted
    // hover value both become 4.
    const auto floats = StateFloats::with(4, std::nullopt, 2);
    EXPECT_EQ(floats.enabledValue, 4);
    EXPECT_EQ(floats.disabledValue, 4);
    EXPECT_EQ(floats.highlightValue, 2);
    EXPECT_EQ(floats.hoverValue, 4);
    // A single number converts implicitly and is widened from float, so it holds the float nearest
    // to 0.1 and not the double. Comparing it with the literal 0.1 therefore fails.
    const StateFloats literal = 0.1f;
    EXPECT_EQ(literal.enabledValue, static_cast<double>(0.1f));
    EXPECT_NE(literal.enabledValue, 0.1);
}

TEST(ControlState, Precedence) {
    struct Case {
        ControlState state;
        double expected;
    };
    const StateFloats floats = StateFloats::with(1, 2, 3, 4);  // enabled, disabled, highlight, hover
    // Going down the rows, one more deciding flag is switched off, so each row shows what wins
    // next: disabled beats highlighted, highlighted beats hovered, and the enabled value is left
    // when none of them applies.
    const Case cases[] = {
        {.state = {.enabled = false, .highlighted = true, .hovered = true}, .expected = 2},
        {.state = {.enabled = true, .highlighted = true, .hovered = true}, .expected = 3},
        {.state = {.enabled = true, .highlighted = false, .hovered = true}, .expected = 4},
        {.state = {.enabled = true, .highlighted = false, .hovered = false}, .expected = 1},
    };
    for (const auto& each : cases) EXPECT_EQ(floats.value(each.state), each.expected);
    const auto colors = StateColors::with(Qt::red, QColor(Qt::gray), QColor(Qt::blue), QColor(Qt::green));
    // Colours follow the same precedence as numbers, checked here for the disabled and the hovered
    // case.
    EXPECT_EQ(colors.value({.enabled = false}), QColor(Qt::gray));
    EXPECT_EQ(colors.value({.enabled = true, .highlighted = false, .hovered = true}), QColor(Qt::green));
}

}  // namespace
