/*
 * Sorts countries and regions in place by keys made from their names. Both orders are stable, so
 * items with equal keys keep their relative positions.
 */
#include "facetta/LocationOrders.h"

#include <QString>
#include <algorithm>
#include <string>
#include <utility>

#include "facetta/CountryRowItem.h"
#include "facetta/RegionRowItem.h"

namespace facetta {
namespace {

// UTF-8 bytes compare in code-point order.
std::string orderKey(const QString& text) {
    // Composition makes an accented letter compare the same whether it was stored as one code
    // point or as a letter plus a mark.
    return text.normalized(QString::NormalizationForm_C).toStdString();
}

// Each key is computed once, not at every comparison.
template <class Item, class KeyOf>
void stableSortByKey(std::vector<std::shared_ptr<Item>>& items, KeyOf keyOf) {
    using Key = decltype(keyOf(*items.front()));
    std::vector<std::pair<Key, std::shared_ptr<Item>>> keyed;
    keyed.reserve(items.size());
    // std::move only passes a reference here, so the key is read before the pair takes over the
    // pointer. The slots in items stay null until the last loop refills them.
    for (auto& item : items) keyed.emplace_back(keyOf(*item), std::move(item));
    std::ranges::stable_sort(keyed,
                             [](const auto& left, const auto& right) { return left.first < right.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) items[i] = std::move(keyed[i].second);
}

}  // namespace

void sortCountries(std::vector<std::shared_ptr<CountryRowItem>>& countries) {
    if (countries.empty()) return;
    stableSortByKey(countries, [](const CountryRowItem& country) {
        // False sorts before true, so the country with this code comes first and the rest follow
        // by lowercased name.
        return std::pair(country.countryCode() != CountryRowItem::kDoubleVPNCountryCode,
                         orderKey(QString::fromStdString(country.name()).toLower()));
    });
}

void sortRegions(std::vector<std::shared_ptr<RegionRowItem>>& regions) {
    if (regions.empty()) return;
    // Case is kept here, so capital A to Z sort before small letters.
    stableSortByKey(
        regions, [](const RegionRowItem& region) { return orderKey(QString::fromStdString(region.name())); });
}

}  // namespace facetta
