#pragma once

#include <QColor>
#include <optional>
#include <string_view>

namespace platform {
enum class ColorScheme;
}

namespace facetta {

// Every colour of the interface. Each entry is made once, on first use from any thread, and the
// same object is returned after; one with an asset name takes the colour of that name from the
// bundle's colors.json, else its fixed fallback.
//
// X(member, asset name or nullptr, red, green, blue, alpha); red −1 stands for the system white.
#define FACETTA_PALETTE(X)                                                                  \
    X(regularTextColor, "RegularTextColor", 255, 255, 255, 1.0)                             \
    X(secondaryTextColor, "SecondaryTextColor", 255, 255, 255, 0.7985255)                   \
    X(regularBorderColor, "RegularBorderColor", 115, 139, 255, 1.0)                         \
    X(secondaryBorderColor, nullptr, 255, 255, 255, 0.3)                                    \
    X(applicationBackgroundStartColor, "ApplicationBackgroundStartColor", 86, 149, 253, 1.0) \
    X(applicationBackgroundEndColor, "ApplicationBackgroundEndColor", 14, 78, 255, 1.0)     \
    X(applicationErrorColor, "ApplicationErrorColor", 251, 61, 73, 1.0)                     \
    X(regularActionButtonStartColor, "RegularActionButtonStart", 32, 223, 158, 1.0)         \
    X(regularActionButtonEndColor, "RegularActionButtonEnd", 19, 207, 143, 1.0)             \
    X(actionButtonTitleColor, nullptr, 13, 55, 163, 1.0)                                    \
    X(menuButtonColor, "MenuButtonColor", 27, 76, 197, 1.0)                                 \
    X(accountButtonColor, "AccountButtonColor", 27, 76, 197, 1.0)                           \
    X(supportButtonColor, "SupportButtonColor", -1, 0, 0, 1.0)                              \
    X(popUpButtonColor, "PopUpButtonColor", 0, 107, 222, 1.0)                               \
    X(wlanTableControlColor, "wlanTableControlColor", 84, 152, 232, 1.0)                    \
    X(wlanTableHeaderColor, "wlanTableHeader", 54, 132, 225, 1.0)                           \
    X(wlanTableBackgroundColor, "wlanTableBackground", 0, 107, 222, 1.0)                    \
    X(killSwitchIndicatorColor, nullptr, 32, 223, 158, 1.0)                                 \
    X(infoSeparatorColor, nullptr, 255, 222, 222, 0.2)                                      \
    X(qualityBackground, "qualityBackground", -1, 0, 0, 0.5)                                \
    X(focusColor, nullptr, 40, 155, 240, 1.0)                                               \
    X(secondaryBlockColor, nullptr, 40, 155, 240, 0.2)                                      \
    X(regularBlockColor, "RegularBlockColor", 27, 76, 197, 1.0)                             \
    X(menuTooltipColor, "MenuTooltip", 13, 55, 163, 1.0)                                    \
    X(locationSectionColor, "LocationSectionColor", 13, 55, 163, 1.0)                       \
    X(locationsSelectEndColor, "LocationsSelectEndColor", 27, 76, 197, 1.0)                 \
    X(locationsSelectStartColor, "LocationsSelectStartColor", 47, 166, 248, 1.0)            \
    X(locationsHoverColor, "LocationsHoverColor", 0, 90, 213, 1.0)                          \
    X(locationBorderColor, "LocationBorderColor", 255, 255, 255, 0.3)                       \
    X(locationSectionTitleColor, nullptr, 255, 255, 255, 0.5)                               \
    X(pulseStartColor, "PulseStartColor", 255, 255, 255, 0.20183208)                        \
    X(pulseEndColor, "PulseEndColor", 255, 255, 255, 0.203125)                              \
    X(pulseEnabledEndColor, "PulseEnabledEndColor", 255, 255, 255, 0.203125)                \
    X(pulseEnabledStartColor, "PulseEnabledEndColor", 255, 255, 255, 0.203125)              \
    X(vpnButtonBackgroundEndColor, "VPNButtonBackgroundEnd", 228, 238, 255, 1.0)            \
    X(vpnButtonBackgroundStartColor, "VPNButtonBackgroundStart", 255, 255, 255, 1.0)        \
    X(vpnButtonEnabledBackgroundEndColor, "VPNButtonEnabledBackgroundEnd", 228, 238, 255, 1.0) \
    X(vpnButtonEnabledBackgroundCenterColor, "VPNButtonEnabledBackgroundCenter", 255, 255, 255, 1.0) \
    X(vpnButtonEnabledBackgroundStartColor, "VPNButtonEnabledBackgroundStart", 255, 255, 255, 1.0) \
    X(powerEnabledColor, "PowerEnabled", 2, 177, 117, 1.0)                                  \
    X(powerDisabledColor, "PowerDisabled", 77, 102, 158, 1.0)                               \
    X(powerConnectingColor, "PowerConnecting", 254, 153, 1, 1.0)                            \
    X(powerDisconnectingColor, "PowerDisconnecting", 255, 22, 37, 1.0)                      \
    X(systemGreenColor, "SystemGreen", 40, 167, 69, 1.0)                                    \
    X(systemRedColor, "SystemRed", 220, 53, 69, 1.0)                                        \
    X(systemOrangeColor, "SystemOrange", 255, 149, 0, 1.0)                                  \
    X(systemBlueColor, "SystemBlue", 0, 122, 255, 1.0)                                      \
    X(systemPinkColor, "SystemPink", 255, 45, 85, 1.0)

struct Palette {
    Palette() = delete;

#define FACETTA_PALETTE_DECLARE(member, asset, red, green, blue, alpha) \
    static const QColor& member();                                      \
    static QColor member(platform::ColorScheme scheme);
    FACETTA_PALETTE(FACETTA_PALETTE_DECLARE)
#undef FACETTA_PALETTE_DECLARE

    // The colour of that name in the bundle's colors.json ("Name": "#RRGGBB" or "#RRGGBBAA"), else
    // the fallback. An entry may carry an appearance variant, {"any": colour, "dark": colour}, either
    // part optional: `named` gives its "any" colour. A malformed entry counts as absent (logged
    // once, when the file is read).
    static QColor named(std::string_view asset, const QColor& fallback);
    // The same for a scheme: in dark, the asset's "dark" variant when it has one. The member
    // overloads taking a scheme resolve each entry so; entries without an asset name never vary.
    static QColor named(std::string_view asset, const QColor& fallback, platform::ColorScheme scheme);

    // The entry of that member name ("systemPinkColor"), as touch-bar bezels name their colour;
    // none for a name the palette does not have.
    static std::optional<QColor> byName(std::string_view member, platform::ColorScheme scheme);

    // The sRGB colour of 8-bit components and an alpha.
    static QColor fromComponents(int red, int green, int blue, double alpha);
};

}  // namespace facetta
