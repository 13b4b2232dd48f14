#pragma once

#include <QImage>
#include <optional>
#include <string>

namespace facetta {

// Country flags of the framework bundle, by ISO code, cached per code or pair.
class CountryResolver {
public:
    static std::optional<QImage> flag(const std::string& countryCode);
    // The front flag over the back one; none when either is missing.
    static std::optional<QImage> doubleFlag(const std::string& frontCode, const std::string& backCode);
    // The flag with rounded corners, as region rows show it.
    static std::optional<QImage> regionFlag(const std::string& countryCode);
};

}  // namespace facetta
