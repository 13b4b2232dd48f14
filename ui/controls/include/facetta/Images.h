#pragma once

#include <QImage>
#include <array>
#include <optional>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// The interface images by name; the raw value is the image's resource name in the bundle.
enum class ImageName {
    locationArrow,
    optimalLocation,
    allLocations,
    favoriteLocations,
    search,
    star,
    activeStar,
    selectedStar,
    pin,
    wlanPopUpUp,
    wlanPopUpDown,
    regularPopUpUp,
    regularPopUpDown,
    regularCheckbox,
    emptyCheckbox,
    checkboxArrow,
    generalSettings,
    privacySettings,
    securitySettings,
    statusItemEnabled,
    statusItemDisconnected,
    statusItemConnecting,
    eye,
    openEye,
    locationDisclosure,
};

std::string_view rawValue(ImageName name);

struct Images {
    Images() = delete;
    // images/<raw value>.png of the framework bundle, read on every call, at pixel ratio 2; a
    // missing image is a packaging fault and stops the program.
    static QImage named(ImageName name);
    // An image outside the list ("Unavailable", "radio", "radioActive"): none when missing.
    static std::optional<QImage> named(std::string_view name);
};

}  // namespace facetta

template <>
struct platform::RawValues<facetta::ImageName> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "NSImage.ImageName";
    using N = facetta::ImageName;
    static constexpr std::array allCases{
        N::locationArrow,     N::optimalLocation,  N::allLocations,      N::favoriteLocations,
        N::search,            N::star,             N::activeStar,        N::selectedStar,
        N::pin,               N::wlanPopUpUp,      N::wlanPopUpDown,     N::regularPopUpUp,
        N::regularPopUpDown,  N::regularCheckbox,  N::emptyCheckbox,     N::checkboxArrow,
        N::generalSettings,   N::privacySettings,  N::securitySettings,  N::statusItemEnabled,
        N::statusItemDisconnected, N::statusItemConnecting, N::eye,      N::openEye,
        N::locationDisclosure};
};
