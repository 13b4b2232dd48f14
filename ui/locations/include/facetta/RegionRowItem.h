#pragma once

#include <memory>
#include <optional>
#include <string>

#include "echovan/ConnectionQuality.h"
#include "facetta/DoubleVPNInfo.h"
#include "facetta/FavoritesObserver.h"
#include "facetta/LocationRowItem.h"
#include "tessary/ObserviationHandler.h"

namespace placora {
class RegionDescription;
}

namespace facetta {

// One region, a leaf of the tree.
class RegionRowItem final : public LocationRowItem {
    struct Private {
        explicit Private() = default;
    };

public:
    // The icon is the double flag (target in front) with double-VPN information, else the
    // region's rounded country flag, or none without a flag.
    static std::shared_ptr<RegionRowItem> create(const placora::RegionDescription& description,
                                                 bool isFavorite, std::string countryName,
                                                 const std::optional<DoubleVPNInfo>& doubleVPNInfo);

    RegionRowItem(Private, const placora::RegionDescription& description, bool isFavorite,
                  std::string countryName, const std::optional<DoubleVPNInfo>& doubleVPNInfo);

    bool alwaysUseCustomIcon() const { return doubleFlagCodes_.has_value(); }
    const std::string& region() const { return region_; }
    const std::string& countryCode() const { return countryCode_; }
    const std::string& countryName() const { return countryName_; }
    void setCountryName(std::string countryName) { countryName_ = std::move(countryName); }
    const echovan::ConnectionQuality& quality() const { return quality_; }
    void setQuality(const echovan::ConnectionQuality& quality) { quality_ = quality; }
    const std::optional<std::string>& targetIdentifier() const { return targetIdentifier_; }
    void setTargetIdentifier(std::optional<std::string> identifier) {
        targetIdentifier_ = std::move(identifier);
    }
    tessary::ObserviationHandler<FavoritesObserver>& observiationHandler() { return observiationHandler_; }

    // "<country name without surrounding blanks and tabs> - <name>": menus and the main screen.
    std::string definition() const;

    // Stores the mark, then tells the observers the mark as it stands when each notice arrives.
    void setIsFavorite(bool isFavorite) override;

private:
    std::optional<QImage> makeIcon() const override;

    // The countries a double-VPN region's flag shows; none for a region of one country.
    const std::optional<DoubleVPNInfo::CountryCodes> doubleFlagCodes_;
    const std::string region_;
    const std::string countryCode_;
    std::string countryName_;
    echovan::ConnectionQuality quality_ = echovan::ConnectionQuality::unavailable();
    std::optional<std::string> targetIdentifier_;
    tessary::ObserviationHandler<FavoritesObserver> observiationHandler_;
};

}  // namespace facetta
