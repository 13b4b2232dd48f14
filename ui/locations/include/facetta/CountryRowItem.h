#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "facetta/FavoritesObserver.h"
#include "facetta/LocationRowItem.h"
#include "facetta/RegionRowItem.h"
#include "tessary/ObserviationHandler.h"

namespace placora {
class CountryDescription;
}

namespace facetta {

// One country and its regions. A country stores no mark of its own: it is a favourite when all
// its regions are (also when it has none), and it observes its regions, on the main queue, to
// tell its own observers so.
class CountryRowItem final : public LocationRowItem, public FavoritesObserver {
    struct Private {
        explicit Private() = default;
    };

public:
    // The double-VPN country's code.
    static constexpr std::string_view kDoubleVPNCountryCode = "A1";

    static std::shared_ptr<CountryRowItem> create(const placora::CountryDescription& description);

    // The icon is the country's flag.
    CountryRowItem(Private, std::string identifier, std::string name, std::vector<std::string> phrases,
                   std::string countryCode, bool isEnabled);

    const std::string& countryCode() const { return countryCode_; }
    bool isEnabled() const { return isEnabled_; }
    void setIsEnabled(bool isEnabled) { isEnabled_ = isEnabled; }
    tessary::ObserviationHandler<FavoritesObserver>& observiationHandler() { return observiationHandler_; }

    const std::vector<std::shared_ptr<RegionRowItem>>& regions() const { return regions_; }
    // Stops observing the old regions and observes the new ones.
    void setRegions(std::vector<std::shared_ptr<RegionRowItem>> regions);
    void sortRegions();

    bool isFavorite() const override;
    // Marks every region, then tells the country's observers.
    void setIsFavorite(bool isFavorite) override;
    void favoriteStatusDidChange(bool isFavorite) override;

    // A new country of the same identity holding the favourite regions, in order.
    std::shared_ptr<CountryRowItem> favoriteRegionsCopy() const;
    // This country when it matches itself; else a copy holding the matching regions; else none.
    std::shared_ptr<CountryRowItem> filtered(const SearchPhrase& phrase);

private:
    std::optional<QImage> makeIcon() const override;
    void notifyFavoriteState();

    const std::string countryCode_;
    bool isEnabled_ = true;
    std::vector<std::shared_ptr<RegionRowItem>> regions_;
    tessary::ObserviationHandler<FavoritesObserver> observiationHandler_;
};

}  // namespace facetta
