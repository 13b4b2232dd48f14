#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>

#include "parlon/LocationResponse.h"

namespace placora {

// One catalogue's regions by identifier and by region code, and its countries by country code,
// each key leading to the first entry that has it (the one a scan in list order finds), so that a
// look-up is one hash probe. It holds
// its catalogue weakly: its keys and regions are read only while a caller holds that catalogue.
class CatalogueIndex {
public:
    explicit CatalogueIndex(const std::shared_ptr<const parlon::LocationResponse>& catalogue);

    // Whether the index was made from this very catalogue (the provider keeps one until a reload).
    bool indexes(const std::shared_ptr<const parlon::LocationResponse>& catalogue) const {
        return catalogue != nullptr && catalogue_.lock() == catalogue;
    }
    const parlon::Region* byIdentifier(std::string_view identifier) const;
    const parlon::Region* byRegionCode(std::string_view regionCode) const;
    const parlon::Country* countryByCode(std::string_view countryCode) const;

private:
    const std::weak_ptr<const parlon::LocationResponse> catalogue_;
    std::unordered_map<std::string_view, const parlon::Region*> identifiers_;
    std::unordered_map<std::string_view, const parlon::Region*> regionCodes_;
    std::unordered_map<std::string_view, const parlon::Country*> countryCodes_;
};

}  // namespace placora
