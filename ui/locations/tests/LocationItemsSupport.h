/*
 * Builds region and country rows for the tests from short argument lists: a plain parlon value is
 * described first, and the description goes to the row's own factory. A country is given regions
 * that already exist, so a test keeps its own pointers to them and can mark them later. Observers
 * that share one log record favourite notices across several items in the order they are
 * delivered.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "facetta/CountryRowItem.h"
#include "facetta/FavoritesObserver.h"
#include "facetta/RegionRowItem.h"
#include "placora/LocationDescriptions.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta_locations_test {

inline std::shared_ptr<facetta::RegionRowItem> makeRegion(std::string id, std::string name,
                                                          bool favorite = false,
                                                          std::string countryCode = "FR") {
    // Copies the name before the description below moves from it. Taken afterwards, the phrase
    // could be empty and searches would miss the region.
    auto phrases = std::vector<std::string>{name};
    const auto description = placora::describe(parlon::Region{.name = std::move(name),
                                                              .region = id + "-code",
                                                              .countryCode = std::move(countryCode),
                                                              .id = id,
                                                              .phrases = std::move(phrases),
                                                              .type = 0,
                                                              .via = "",
                                                              .target = ""});
    // The country's name is the same fixed text whatever the country code, so a test that depends
    // on it calls setCountryName itself.
    return facetta::RegionRowItem::create(*description, favorite, "Country", std::nullopt);
}

inline std::shared_ptr<facetta::CountryRowItem> makeCountry(
    std::string id, std::string name, std::vector<std::shared_ptr<facetta::RegionRowItem>> regions,
    std::string code = "FR") {
    auto phrases = std::vector<std::string>{name};
    const auto description = placora::describe(parlon::Country{.name = std::move(name),
                                                               .code = std::move(code),
                                                               .id = std::move(id),
                                                               .phrases = std::move(phrases)});
    auto country = facetta::CountryRowItem::create(*description);
    // The description carries no regions; they are handed over here, and the country's favourite
    // status follows from them.
    country->setRegions(std::move(regions));
    return country;
}

// Writes every favourite notice it hears, named, into a shared log.
class LoggingFavoritesObserver : public facetta::FavoritesObserver {
public:
    LoggingFavoritesObserver(std::string name, std::shared_ptr<std::vector<std::pair<std::string, bool>>> log)
        : name_(std::move(name)), log_(std::move(log)) {}
    void favoriteStatusDidChange(bool isFavorite) override { log_->emplace_back(name_, isFavorite); }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::pair<std::string, bool>>> log_;
};

}  // namespace facetta_locations_test
