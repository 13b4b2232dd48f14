/*
 * Checks the coloured status title that facetta::statusAttributedTitle builds for a ScreenState:
 * its text comes from the string table, its colour from the palette of the given colour scheme,
 * and its reading direction from the text that is really shown. A last test pins the mapping from
 * tessary connection states to screen states. The direction test changes state shared by the whole
 * process, the application's layout direction and the current string table, so both have to be put
 * back.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "facetta/Localized.h"
#include "facetta/Palette.h"
#include "facetta/ScreenStateTitle.h"
#include "platform/desktop/Appearance.h"

namespace {

using facetta::ScreenState;

TEST(ScreenStateTitleTests, OnTheWayUpIsGreenAndOnTheWayDownRed) {
    const struct {
        ScreenState state;
        const char* key;
        bool green;
    } cases[] = {
        {ScreenState::on, "status_item.vpn_status.connected", true},
        {ScreenState::enabling, "status_item.vpn_status.connecting", true},
        {ScreenState::off, "status_item.vpn_status.disconnected", false},
        {ScreenState::disabling, "status_item.vpn_status.disconnecting", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto title = facetta::statusAttributedTitle(c.state);
        EXPECT_EQ(title.text, facetta::localized(c.key));
        // Without this check, a lookup that handed back the bare key on both sides would still
        // pass the comparison above.
        EXPECT_NE(title.text, QString(c.key)) << "the table carries the text";
        EXPECT_EQ(title.color,
                  c.green ? facetta::Palette::systemGreenColor() : facetta::Palette::systemRedColor());
        const auto dark = facetta::statusAttributedTitle(c.state, platform::ColorScheme::dark);
        EXPECT_EQ(dark.color, c.green ? facetta::Palette::systemGreenColor(platform::ColorScheme::dark)
                                      : facetta::Palette::systemRedColor(platform::ColorScheme::dark));
        // Bright enough to read on a dark menu.
        EXPECT_GT(dark.color.lightnessF(), title.color.lightnessF());
    }
}

// The line reads in its own script's direction whatever the program's: an English "VPN is
// connecting…" in a right-to-left program keeps its "…" at its end.
TEST(ScreenStateTitleTests, TheLineReadsInTheDirectionOfItsOwnScript) {
    // A right-to-left program is the telling setting: a title that merely copied the program's
    // direction would fail the two left-to-right cases.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const struct {
        const char* name;
        facetta::StringTable::Texts texts;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"the English table", {}, Qt::LeftToRight},
        {"an Arabic text", {{"status_item.vpn_status.connecting", "جارٍ الاتصال…"}}, Qt::RightToLeft},
        {"an Arabic table without the text", {{"status_item.vpn_status.connected", "متصل"}}, Qt::LeftToRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first argument is the language, the second its texts, the third the English texts
        // behind them. In the last case the Arabic table lacks the connecting text, so the English
        // one is shown and the line must read left to right.
        facetta::ScopedStringTable table(std::make_shared<const facetta::StringTable>(
            c.texts.empty() ? std::nullopt : std::optional<std::string>("ar"), c.texts,
            facetta::StringTable::Texts{{"status_item.vpn_status.connecting", "VPN is connecting…"}}));
        EXPECT_EQ(facetta::statusAttributedTitle(ScreenState::enabling).direction, c.direction);
        EXPECT_EQ(
            facetta::statusAttributedTitle(ScreenState::enabling, platform::ColorScheme::dark).direction,
            c.direction);
    }
    // The direction is application-wide, so it is reset for tests that run later in the same
    // process.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(ScreenStateTitleTests, ConnectionStatesMapCaseForCase) {
    using tessary::ConnectionState;
    EXPECT_EQ(facetta::screenState(ConnectionState::connected), ScreenState::on);
    EXPECT_EQ(facetta::screenState(ConnectionState::disconnected), ScreenState::off);
    EXPECT_EQ(facetta::screenState(ConnectionState::connecting), ScreenState::enabling);
    EXPECT_EQ(facetta::screenState(ConnectionState::disconnecting), ScreenState::disabling);
}

}  // namespace
