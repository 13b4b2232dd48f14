#include <gtest/gtest.h>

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

TEST(ScreenStateTitleTests, ConnectionStatesMapCaseForCase) {
    using tessary::ConnectionState;
    EXPECT_EQ(facetta::screenState(ConnectionState::connected), ScreenState::on);
    EXPECT_EQ(facetta::screenState(ConnectionState::disconnected), ScreenState::off);
    EXPECT_EQ(facetta::screenState(ConnectionState::connecting), ScreenState::enabling);
    EXPECT_EQ(facetta::screenState(ConnectionState::disconnecting), ScreenState::disabling);
}

}  // namespace
