/*
 * Turns a connection state into a localized title with a colour and a reading direction.
 * screenState() maps the connection library's state to a ScreenState, which then picks both the
 * text key and the colour.
 */
#include "facetta/ScreenStateTitle.h"

#include <string_view>

#include "facetta/Localized.h"
#include "facetta/Palette.h"

namespace facetta {
namespace {

std::string_view key(ScreenState state) {
    switch (state) {
        case ScreenState::on:
            return "status_item.vpn_status.connected";
        case ScreenState::enabling:
            return "status_item.vpn_status.connecting";
        case ScreenState::off:
            return "status_item.vpn_status.disconnected";
        case ScreenState::disabling:
            return "status_item.vpn_status.disconnecting";
    }
    // Reached only by a value outside the enumerators, which is shown as disconnected.
    return "status_item.vpn_status.disconnected";
}

// A state in transition takes the colour of where it is heading: connecting is green like
// connected, disconnecting red like disconnected.
bool isGreen(ScreenState state) { return state == ScreenState::on || state == ScreenState::enabling; }

StatusTitle titled(const QString& text, const QColor& color) {
    // The direction follows the translated text itself, not the application's layout direction.
    return {text, color, text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight};
}

}  // namespace

StatusTitle statusAttributedTitle(ScreenState state) {
    return titled(localized(key(state)),
                  isGreen(state) ? Palette::systemGreenColor() : Palette::systemRedColor());
}

StatusTitle statusAttributedTitle(ScreenState state, platform::ColorScheme scheme) {
    return titled(localized(key(state)),
                  isGreen(state) ? Palette::systemGreenColor(scheme) : Palette::systemRedColor(scheme));
}

ScreenState screenState(tessary::ConnectionState state) {
    switch (static_cast<tessary::ConnectionState::Case>(state)) {
        case tessary::ConnectionState::connected:
            return ScreenState::on;
        case tessary::ConnectionState::disconnected:
            return ScreenState::off;
        case tessary::ConnectionState::connecting:
            return ScreenState::enabling;
        case tessary::ConnectionState::disconnecting:
            return ScreenState::disabling;
    }
    return ScreenState::off;
}

}  // namespace facetta
