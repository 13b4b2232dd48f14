#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "facetta/CountryRowItem.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/LocationChildChange.h"
#include "facetta/LocationRowItem.h"

namespace placora {
class SectionDescription;
}

namespace facetta {

// A top-level section. Its children, wherever positions are counted, are its custom actions
// followed by its countries.
class SectionRowItem final : public LocationRowItem {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<SectionRowItem> create(const placora::SectionDescription& description,
                                                  QImage icon);
    // A section of its own: a fresh identifier, the title upper-cased as name and as it is as phrase.
    static std::shared_ptr<SectionRowItem> create(std::string_view title, QImage icon);

    SectionRowItem(Private, std::string identifier, std::string name, std::vector<std::string> phrases,
                   QImage icon);

    const std::vector<std::shared_ptr<CustomActionRowItem>>& customActions() const { return customActions_; }
    void setCustomActions(std::vector<std::shared_ptr<CustomActionRowItem>> actions) {
        customActions_ = std::move(actions);
    }
    const std::vector<std::shared_ptr<CountryRowItem>>& countries() const { return countries_; }
    void setCountries(std::vector<std::shared_ptr<CountryRowItem>> countries) {
        countries_ = std::move(countries);
    }

    std::size_t childCount() const { return customActions_.size() + countries_.size(); }
    std::vector<std::shared_ptr<LocationRowItem>> children() const;

    // This section when it matches itself; else a new section of the matching custom actions and
    // filtered countries; none when no country remains.
    std::shared_ptr<SectionRowItem> filtered(const SearchPhrase& phrase);

    // Moves a country or a region of this section into the destination and says which rows
    // changed; none when nothing moved (not a country or region, or not in this section). The
    // items' marks stay as the caller set them.
    std::optional<LocationChanges> move(const std::shared_ptr<LocationRowItem>& item,
                                        const std::shared_ptr<SectionRowItem>& destination);
    std::optional<LocationChanges> moveCountry(const CountryRowItem& country,
                                               const std::shared_ptr<SectionRowItem>& destination);
    // `position` is the region's position in `country`, a country of this section.
    std::optional<LocationChanges> moveRegion(const std::shared_ptr<RegionRowItem>& region,
                                              std::size_t position,
                                              const std::shared_ptr<CountryRowItem>& country,
                                              const std::shared_ptr<SectionRowItem>& destination);

private:
    // The child position of the first child with this identifier, if any.
    std::optional<std::size_t> childPosition(const std::string& identifier) const;

    std::vector<std::shared_ptr<CustomActionRowItem>> customActions_;
    std::vector<std::shared_ptr<CountryRowItem>> countries_;
};

}  // namespace facetta
