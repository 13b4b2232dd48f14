/*
 * Creates section rows, lists their children and narrows them for a search. A section's children
 * are its custom actions followed by its countries, and the index arithmetic for moves depends on
 * that order. Filtering leaves the original section untouched and returns either that section or a
 * new one.
 */
#include "facetta/SectionRowItem.h"

#include <QString>
#include <utility>

#include "bedrune/UUIDString.h"
#include "placora/LocationDescriptions.h"

namespace facetta {

std::shared_ptr<SectionRowItem> SectionRowItem::create(const placora::SectionDescription& description,
                                                       QImage icon) {
    return std::make_shared<SectionRowItem>(Private(), description.identifier(), description.name(),
                                            description.phrases(), std::move(icon));
}

// The name is the title in upper case, while the title as given is kept as the search phrase. The
// identifier is random, so two sections made from the same title still differ.
std::shared_ptr<SectionRowItem> SectionRowItem::create(std::string_view title, QImage icon) {
    // Going through QString upper-cases letters outside ASCII too, which a byte-by-byte conversion
    // of UTF-8 would not.
    const auto name =
        QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toUpper().toStdString();
    return std::make_shared<SectionRowItem>(Private(), bedrune::randomUUIDString(), name,
                                            std::vector<std::string>{std::string(title)}, std::move(icon));
}

SectionRowItem::SectionRowItem(Private, std::string identifier, std::string name,
                               std::vector<std::string> phrases, QImage icon)
    : LocationRowItem(std::move(identifier), std::move(name), std::move(phrases), std::move(icon)) {}

std::vector<std::shared_ptr<LocationRowItem>> SectionRowItem::children() const {
    std::vector<std::shared_ptr<LocationRowItem>> children;
    children.reserve(childCount());
    children.insert(children.end(), customActions_.begin(), customActions_.end());
    children.insert(children.end(), countries_.begin(), countries_.end());
    return children;
}

std::shared_ptr<SectionRowItem> SectionRowItem::filtered(const SearchPhrase& phrase) {
    // When the section itself matches, the very same object is returned with all its children, not
    // a copy.
    if (matches(phrase)) return std::static_pointer_cast<SectionRowItem>(shared_from_this());
    std::vector<std::shared_ptr<CustomActionRowItem>> actions;
    for (const auto& action : customActions_) {
        if (action->matches(phrase)) actions.push_back(action);
    }
    std::vector<std::shared_ptr<CountryRowItem>> countries;
    for (const auto& country : countries_) {
        // Countries filter themselves, and a null result leaves the country out.
        if (auto filtered = country->filtered(phrase)) countries.push_back(std::move(filtered));
    }
    if (countries.empty()) return nullptr;
    // The new section gets a fresh random identifier, so it cannot be matched to the original by
    // identifier.
    auto section = create(name(), icon().value_or(QImage()));
    section->setCustomActions(std::move(actions));
    section->setCountries(std::move(countries));
    return section;
}

}  // namespace facetta
