#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <string>

namespace facetta {

// The flags the locations items carry as icons, read from the interface library's bundle by country
// code ("A1": the double-VPN country) and kept once per code or pair, so every item of a country
// shares one image. Any thread may ask.
class CountryResolver {
public:
    // The flag with a thin white ring; "A1" without one. None for a code without a flag.
    static std::optional<QImage> flag(const std::string& countryCode);
    // The front flag (where the connection comes out) overlapping the faded back flag (where it goes
    // through) from the upper right. None when either has no flag.
    static std::optional<QImage> doubleFlag(const std::string& frontCode, const std::string& backCode);
    // The flag with rounded corners, as a region row shows it.
    static std::optional<QImage> regionFlag(const std::string& countryCode);
};

// Where the two flags of a double flag go, y-up: the back flag at the origin, the front one moved
// up and right by two thirds of the back flag's size.
struct DoubleFlagPlacement {
    QSizeF size;
    QRectF back;
    QRectF front;
};

DoubleFlagPlacement doubleFlagPlacement(const QSizeF& front, const QSizeF& back);

}  // namespace facetta
