/*
 * Turns the regions held by the placora module into the sections, countries and regions of the
 * locations outline, and carries the person's choices back to the favourites and the preferences.
 * rebuildSections splits freshly built countries between two long-lived sections, and
 * updateVisibleSections then picks what is shown into sections_, either those sections or their
 * filtered copies while a search phrase is set. Observers are told after that, so they read the
 * new state. Methods that change the sections demand the main thread; notices from the module and
 * the preferences may arrive elsewhere and are moved there. create must come first, then setup,
 * which fills the sections.
 */
#include "facetta/LocationsViewModel.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "facetta/CoreEvent.h"
#include "facetta/CountryRowItem.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/Images.h"
#include "facetta/Localized.h"
#include "facetta/LocationOrders.h"
#include "facetta/LocationsTreeBuilder.h"
#include "facetta/OutlineUpdater.h"
#include "facetta/RegionRowItem.h"
#include "facetta/SectionRowItem.h"
#include "facetta/SettoraAccessors.h"
#include "facetta/UIAnalitycsManagement.h"
#include "placora/Placora.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"

namespace facetta {
namespace {

// Takes the bare method name and puts the class name in front, so that a failed check tells which
// call came from the wrong thread.
void requireMainThreadFor(std::string_view what) {
    platform::requireMainThread("LocationsViewModel." + std::string(what));
}

// Cuts blanks and tabs from both ends and leaves those inside. For "\t Rome " the first kept
// position is 2 and the last is 5, so 5 - 2 + 1 = 4 characters remain: "Rome". Text made of blanks
// alone gives an empty string, and the early return also keeps npos out of the subtraction.
std::string trimmedOfBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The favourites container writes its encrypted file synchronously: never on the main thread,
// and one marking after the other in the order of the stars.
const std::shared_ptr<platform::DispatchQueue>& favoritesQueue() {
    // A function-local static: one queue for the whole process, made on first use, so markings
    // asked for by different view models keep their order too.
    static const auto queue =
        platform::DispatchQueue::serial(std::string(LocationsViewModel::kFavoritesQueueLabel));
    return queue;
}

// The indexes of the top rows as a set: 3 gives {0, 1, 2}, and 0 gives an empty set.
std::set<std::size_t> firstRows(std::size_t count) {
    std::set<std::size_t> rows;
    for (std::size_t i = 0; i < count; ++i) rows.insert(i);
    return rows;
}

}  // namespace

// Building is split from the constructor because weak_from_this works only once a shared_ptr owns
// the object, and both steps below need it: the first for its notices, the second for registering
// as an observer. Call it on the main thread, as setIsDoubleVPNEnabled checks for that.
std::shared_ptr<LocationsViewModel> LocationsViewModel::create(
    std::weak_ptr<placora::Placora> placora, std::weak_ptr<settora::Settora> settora,
    std::weak_ptr<UIAnalitycsManagement> analitycsManager) {
    auto viewModel = std::make_shared<LocationsViewModel>(Private(), std::move(placora), std::move(settora),
                                                          std::move(analitycsManager));
    viewModel->setIsDoubleVPNEnabled(viewModel->doubleVPNFromPreferences());
    if (const auto preferences = viewModel->settora_.lock()) {
        // No queue: the notice runs where the preferences changed, and is moved to the main
        // thread there.
        preferences->addObserver(std::weak_ptr<settora::SettoraObserver>(viewModel));
    }
    return viewModel;
}

LocationsViewModel::LocationsViewModel(Private, std::weak_ptr<placora::Placora> placora,
                                       std::weak_ptr<settora::Settora> settora,
                                       std::weak_ptr<UIAnalitycsManagement> analitycsManager)
    : placora_(std::move(placora)),
      settora_(std::move(settora)),
      analitycsManager_(std::move(analitycsManager)),
      favoriteSection_(SectionRowItem::create(localized("locations.favorites_section").toStdString(),
                                              Images::named(ImageName::favoriteLocations))),
      allSection_(SectionRowItem::create(localized("locations.all_section").toStdString(),
                                         Images::named(ImageName::allLocations))) {}

void LocationsViewModel::setup() {
    requireMainThreadFor("setup");
    if (const auto module = placora_.lock()) {
        // Registered before the first build, so a change that lands while the sections are being
        // made still brings a reload. Notices come on the global queue, which is why the handlers
        // below move to the main thread themselves.
        module->addObserver(std::weak_ptr<placora::LocationsObserver>(shared_from_this()),
                            platform::DispatchQueue::global());
    }
    rebuildSections();
    updateVisibleSections();
    notifyReloadDataToAll();
}

void LocationsViewModel::addObserver(std::weak_ptr<LocationsViewModelObserver> observer,
                                     std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void LocationsViewModel::removeObserver(const LocationsViewModelObserver* observer) {
    observiationHandler_.removeObserver(observer);
}

// Observers share one base type and take up the kinds of notice they want by further interfaces.
// One without the reload interface is skipped silently.
void LocationsViewModel::notifyReloadData(LocationsViewModelObserver& observer) {
    if (auto* reload = dynamic_cast<LocationsViewModelReloadDataObserver*>(&observer)) {
        reload->locationsViewModelDidReloadData(*this);
    }
}

void LocationsViewModel::notifyReloadDataToAll() {
    // Held weakly because an observer may name its own queue, and the notice can then run after
    // this view model has gone.
    std::weak_ptr<LocationsViewModel> weakSelf = weak_from_this();
    observiationHandler_.notify([weakSelf](LocationsViewModelObserver& observer) {
        if (const auto self = weakSelf.lock()) self->notifyReloadData(observer);
    });
}

// The index counts within the children of parent, and a null parent stands for the top level. The
// parent is captured as a shared pointer, so it lives until the notice has run.
void LocationsViewModel::notifyReloadItem(std::size_t index, const std::shared_ptr<LocationRowItem>& parent) {
    std::weak_ptr<LocationsViewModel> weakSelf = weak_from_this();
    observiationHandler_.notify([weakSelf, index, parent](LocationsViewModelObserver& observer) {
        const auto self = weakSelf.lock();
        auto* reload = dynamic_cast<LocationsViewModelReloadDataObserver*>(&observer);
        if (self && reload != nullptr) reload->locationsViewModel(*self, index, parent);
    });
}

const std::vector<std::shared_ptr<SectionRowItem>>& LocationsViewModel::sections() {
    requireMainThreadFor("sections");
    // Before setup or a first update there is nothing chosen yet: the all-locations section is
    // then shown alone, as it is when there are no favourites.
    if (!sections_) sections_ = std::vector{allSection_};
    return *sections_;
}

// With a single section and no search the header would only add a level, so its children are
// handed out as the top rows. A search keeps the headers even if just one section matches, and
// gives an empty list if none does.
std::vector<std::shared_ptr<LocationRowItem>> LocationsViewModel::rootItems() {
    const auto& shown = sections();
    if (shown.size() == 1 && searchPhrase_.empty()) return allSection_->children();
    return {shown.begin(), shown.end()};
}

void LocationsViewModel::setSearchPhrase(std::string phrase) {
    requireMainThreadFor("searchPhrase");
    // An unchanged phrase stops here, so no filtering and no reload of the outline follow.
    if (phrase == searchPhrase_) return;
    searchPhrase_ = std::move(phrase);
    updateVisibleSections();
    notifyReloadDataToAll();
}

// Double VPN is off only when the preferences name a protocol and that protocol is a proxy.
// Missing preferences or a missing protocol leave it on.
bool LocationsViewModel::doubleVPNFromPreferences() const {
    const auto preferences = settora_.lock();
    if (!preferences) return true;
    const auto protocol = connectionProtocol(*preferences);
    return !(protocol && tessary::isProxy(*protocol));
}

void LocationsViewModel::setIsDoubleVPNEnabled(bool enabled) {
    requireMainThreadFor("isDoubleVPNEnabled");
    // Kept as well as applied, because countries() makes new rows on each call and has to give
    // them the same state.
    isDoubleVPNEnabled_ = enabled;
    const auto markDoubleVPN = [enabled](const SectionRowItem& section) {
        for (const auto& country : section.countries()) {
            if (country->countryCode() == CountryRowItem::kDoubleVPNCountryCode) country->setIsEnabled(enabled);
        }
    };
    if (!searchPhrase_.empty()) {
        // A search shows filtered copies of the countries: the sections they were filtered from
        // follow too, or clearing the search would bring the old state back.
        markDoubleVPN(*allSection_);
        markDoubleVPN(*favoriteSection_);
        for (const auto& section : sections()) {
            markDoubleVPN(*section);
            notifyReloadDataToAll();
        }
        return;
    }
    const bool favoritesEmpty = favoriteSection_->countries().empty();
    // The index reported is the position among the section's children, not among its countries:
    // children may hold other kinds of row, which the cast passes over. If the double VPN country
    // stands second, after one such row, index 1 is sent.
    for (const auto& section : {allSection_, favoriteSection_}) {
        const auto children = section->children();
        for (std::size_t i = 0; i < children.size(); ++i) {
            const auto country = std::dynamic_pointer_cast<CountryRowItem>(children[i]);
            if (!country || country->countryCode() != CountryRowItem::kDoubleVPNCountryCode) continue;
            country->setIsEnabled(enabled);
            // Shown alone, the all-locations section has no header row: its children are the top level.
            if (section == allSection_ && favoritesEmpty) notifyReloadItem(i, nullptr);
            notifyReloadItem(i, section);
        }
    }
}

// Builds a new tree from the forest on every call, so the rows returned are not those in the
// sections, and changing them changes nothing on screen. Without the module the list is empty. The
// cost grows with the whole forest; for a single region use provideLocation.
std::vector<std::shared_ptr<CountryRowItem>> LocationsViewModel::countries() const {
    const auto module = placora_.lock();
    if (!module) return {};
    LocationsTreeBuilder builder;
    // The builder asks the favourites container about each region as it builds, so the stars are
    // those of this moment.
    builder.regionIsFavoriteHandler = [favorites =
                                           module->favoritesContainer()](const std::string& identifier) {
        return favorites->isFavoriteRegion(identifier);
    };
    std::vector<std::shared_ptr<CountryRowItem>> countries;
    for (const auto& item : builder.build(module->forestProvider()->provideData())) {
        auto country = std::dynamic_pointer_cast<CountryRowItem>(item);
        if (!country) continue;
        if (country->countryCode() == CountryRowItem::kDoubleVPNCountryCode)
            country->setIsEnabled(isDoubleVPNEnabled_);
        countries.push_back(std::move(country));
    }
    sortCountries(countries);
    return countries;
}

// Regions come in the order of the sorted countries, and within a country in the order the country
// holds them. The row objects are shared with countries that are dropped on return.
std::vector<std::shared_ptr<RegionRowItem>> LocationsViewModel::allRegions() const {
    std::vector<std::shared_ptr<RegionRowItem>> regions;
    for (const auto& country : countries())
        regions.insert(regions.end(), country->regions().begin(), country->regions().end());
    return regions;
}

// The list without sections or countries. With no phrase the optimal location leads and all
// regions follow; with a phrase there are matching regions only, and the optimal location is left
// out.
std::vector<std::shared_ptr<LocationRowItem>> LocationsViewModel::flatLocations() const {
    std::vector<std::shared_ptr<LocationRowItem>> locations;
    if (searchPhrase_.empty()) {
        locations.push_back(CustomActionRowItem::create(CustomActionNode::optimalLocation));
        for (auto& region : allRegions()) locations.push_back(std::move(region));
        return locations;
    }
    const SearchPhrase phrase(searchPhrase_);
    for (auto& region : allRegions()) {
        if (region->matches(phrase)) locations.push_back(std::move(region));
    }
    return locations;
}

// Returns a new row, or null when the module is gone or does not know the identifier.
std::shared_ptr<RegionRowItem> LocationsViewModel::provideLocation(const std::string& identifier) const {
    const auto module = placora_.lock();
    if (!module) return nullptr;
    // Through the module's indexed look-ups: copying the whole forest for one region would cost a
    // list of tens of thousands of regions that much on every ask.
    const auto region = module->region(identifier);
    if (!region) return nullptr;
    const auto country = module->country(region->countryCode());
    std::shared_ptr<const placora::RegionDescription> via;
    std::shared_ptr<const placora::RegionDescription> target;
    // Both ends are looked up only if the region names both. A region with a via but no target is
    // built as a plain one, with null for the two.
    if (!region->via().empty() && !region->target().empty()) {
        via = module->region(region->via());
        target = module->region(region->target());
    }
    LocationsTreeBuilder builder;
    builder.regionIsFavoriteHandler = [favorites = module->favoritesContainer()](const std::string& id) {
        return favorites->isFavoriteRegion(id);
    };
    // The raw pointers may be null; the shared pointers above keep the descriptions alive for the
    // length of this call.
    return builder.regionItem(*region, country.get(), via.get(), target.get());
}

// Refills both sections but leaves sections_ alone, so updateVisibleSections has to follow: a
// first favourite would otherwise have no section on show, and a search would still show the old
// copies.
void LocationsViewModel::rebuildSections() {
    requireMainThreadFor("rebuildSections");
    allSection_->setCustomActions({CustomActionRowItem::create(CustomActionNode::optimalLocation)});
    const auto built = countries();
    // Puts each region on exactly one side by its star. A country with three regions, one of them
    // starred, yields two copies: one with two regions under all locations and one with a single
    // region under favourites. A country left with no regions on a side is dropped from it.
    const auto split = [&built](bool favorites) {
        std::vector<std::shared_ptr<CountryRowItem>> result;
        for (const auto& country : built) {
            auto copy = country->favoriteRegionsCopy();
            std::vector<std::shared_ptr<RegionRowItem>> regions;
            for (const auto& region : country->regions()) {
                if (region->isFavorite() == favorites) regions.push_back(region);
            }
            copy->setRegions(std::move(regions));
            copy->sortRegions();
            if (!copy->regions().empty()) result.push_back(std::move(copy));
        }
        return result;
    };
    allSection_->setCountries(split(false));
    favoriteSection_->setCountries(split(true));
}

// Favourites stand first, and only if there are some. While searching, the sections shown are
// results of filtering, so they have to be made again whenever the phrase or the underlying
// sections change.
void LocationsViewModel::updateVisibleSections() {
    requireMainThreadFor("updateVisibleSections");
    if (!searchPhrase_.empty()) {
        sections_ = filteredSections();
        return;
    }
    sections_ = std::vector{allSection_};
    if (!favoriteSection_->countries().empty()) sections_->insert(sections_->begin(), favoriteSection_);
}

// A section without a match gives null and is left out, so a phrase that matches nothing yields an
// empty list.
std::vector<std::shared_ptr<SectionRowItem>> LocationsViewModel::filteredSections() {
    const SearchPhrase phrase(searchPhrase_);
    std::vector<std::shared_ptr<SectionRowItem>> result;
    for (const auto& section : {favoriteSection_, allSection_}) {
        if (auto filtered = section->filtered(phrase)) result.push_back(std::move(filtered));
    }
    return result;
}

// Reads sections_ without making it, so it must already hold a value; toggleFavorite calls
// sections() just before for this reason.
bool LocationsViewModel::showsFavoriteSection() const {
    return std::ranges::any_of(*sections_,
                               [this](const auto& section) { return section->isEqual(*favoriteSection_); });
}

// Returns before the marking is written. The identifiers and the container are captured by the
// job, which therefore needs nothing more from this object.
void LocationsViewModel::markRegions(bool asFavorite, std::vector<std::string> identifiers) const {
    const auto module = placora_.lock();
    if (!module) return;
    favoritesQueue()->async(
        [favorites = module->favoritesContainer(), asFavorite, identifiers = std::move(identifiers)] {
            favorites->markRegions(asFavorite, identifiers);
        });
}

// Works in three steps: the choice is stored and reported, the row is given its star, and then it
// is moved between the two sections with the outline changed to match. The outline is edited row
// by row where possible, so that the rest of it need not be reloaded.
void LocationsViewModel::toggleFavorite(const std::shared_ptr<LocationRowItem>& item, bool isFavorite,
                                        OutlineUpdater& outline) {
    requireMainThreadFor("toggleFavorite");
    const auto analytics = analitycsManager_.lock();
    const auto country = std::dynamic_pointer_cast<CountryRowItem>(item);
    const auto region = std::dynamic_pointer_cast<RegionRowItem>(item);
    if (country) {
        std::string regionCodes;
        std::vector<std::string> identifiers;
        // All regions of the country are marked, but only those gaining a star are reported. If A
        // is starred already and B is not, starring the country marks A and B and reports B.
        // Removing a star reports nothing.
        for (const auto& each : country->regions()) {
            if (isFavorite && !each->isFavorite()) regionCodes += each->region() + " | ";
            identifiers.push_back(each->identifier());
        }
        markRegions(isFavorite, std::move(identifiers));
        if (!regionCodes.empty() && analytics) {
            analytics->send(CoreEvent::clickAddFavoriteLocation(trimmedOfBlanks(regionCodes)));
        }
    } else if (region) {
        if (isFavorite && !region->isFavorite() && analytics) {
            analytics->send(CoreEvent::clickAddFavoriteLocation(trimmedOfBlanks(region->region())));
        }
        markRegions(isFavorite, {region->identifier()});
    }
    // A country shown while searching may be a copy holding only its matching regions: it stands
    // for those regions, which are what its star marked and what moves.
    const auto shownRegions = country && !searchPhrase_.empty()
                                  ? country->regions()
                                  : std::vector<std::shared_ptr<RegionRowItem>>{};
    // Must stay below the checks above: with the star set first, the region would no longer count
    // as newly starred and nothing would be reported.
    item->setIsFavorite(isFavorite);
    // Counted before the move, because the rows to be taken out later are the ones the outline
    // shows now, not those left in the section afterwards.
    const std::size_t topLevelRows = outline.numberOfTopLevelRows();
    const auto& source = isFavorite ? allSection_ : favoriteSection_;
    const auto& destination = isFavorite ? favoriteSection_ : allSection_;

    if (!searchPhrase_.empty()) {
        if (country) {
            // shownRegions is a copy of the list, so taking regions out of the source cannot
            // disturb this loop.
            for (const auto& each : shownRegions) source->move(each, destination);
        } else {
            source->move(item, destination);
        }
        // The moves touch the full sections, while the outline shows filtered copies. These are
        // made anew and opened down to the regions, so that the matches stay in sight after the
        // reload.
        sections_ = filteredSections();
        outline.reloadData();
        for (const auto& section : *sections_) outline.expandItem(section, true);
        return;
    }

    const auto changes = source->move(item, destination);
    // Nothing moved, so no update of the outline is begun. The star and the stored marking stay as
    // set above.
    if (!changes) return;
    sections();  // made on first read
    const bool favoritesEmpty = favoriteSection_->countries().empty();
    const bool favoritesShown = showsFavoriteSection();
    outline.beginUpdates();
    if (!favoritesEmpty && favoritesShown) {
        const auto batch = outlineBatch(*changes);
        if (batch.updated) {
            // An updated row is taken out and put back at the same index, which leaves the number
            // of rows as it was for the added and removed indexes that follow.
            for (const auto& entry : *batch.updated) {
                outline.removeRows(entry.indexSet, entry.parent);
                outline.insertRows(entry.indexSet, entry.parent);
            }
        }
        if (batch.added) outline.insertRows(batch.added->indexSet, batch.added->parent);
        if (batch.removed) outline.removeRows(batch.removed->indexSet, batch.removed->parent);
    } else if (!favoritesEmpty) {
        // The first favourite changes the shape of the top level. Until now the children of the
        // all-locations section stood there; from here on there are two section headers. With 31
        // rows shown, rows 0 to 30 go and rows 0 and 1 come, and both sections are opened so that
        // the countries remain visible.
        outline.removeRows(firstRows(topLevelRows), nullptr);
        sections_->insert(sections_->begin(), favoriteSection_);
        outline.insertRows(firstRows(rootItems().size()), nullptr);
        outline.expandItem(allSection_, false);
        outline.expandItem(favoriteSection_, false);
        if (changes->added) outline.expandItem(changes->added->parent, false);
    } else if (favoritesShown) {
        // The last favourite has gone. With one section left, rootItems gives its children again
        // instead of a header, so the whole outline is reloaded.
        std::erase_if(*sections_,
                      [this](const auto& section) { return section->isEqual(*favoriteSection_); });
        outline.reloadData();
    }
    outline.endUpdates();
}

void LocationsViewModel::selectLocation(const std::string& identifier) {
    const auto preferences = settora_.lock();
    if (!preferences) return;
    // Both settings go into one update: a location picked by hand takes effect only together with
    // giving up the optimal one.
    preferences->update([&identifier](settora::Settora& settings) {
        settings.setShouldUseOptimalLocation(false);
        settings.setCurrentLocation(identifier);
    });
}

void LocationsViewModel::selectOptimalLocation() {
    if (const auto preferences = settora_.lock()) preferences->setShouldUseOptimalLocation(true);
}

std::optional<std::string> LocationsViewModel::currentLocation() const {
    const auto preferences = settora_.lock();
    if (!preferences) return std::nullopt;
    return preferences->currentLocation();
}

void LocationsViewModel::locationsDidChange(placora::Placora&) {
    // The outline reads the sections on the main thread: they are rebuilt there, never here.
    std::weak_ptr<LocationsViewModel> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->async([weakSelf] {
        if (const auto self = weakSelf.lock()) self->reloadLocations();
    });
}

// The order matters: sections first, then what is shown, then the reload, and last the notice that
// the locations were updated, whose receivers can thus rely on the new rows.
void LocationsViewModel::reloadLocations() {
    if (const auto analytics = analitycsManager_.lock()) analytics->trace("Locations reloaded");
    rebuildSections();
    updateVisibleSections();
    notifyReloadDataToAll();
    std::weak_ptr<LocationsViewModel> weakSelf = weak_from_this();
    observiationHandler_.notify([weakSelf](LocationsViewModelObserver& observer) {
        const auto self = weakSelf.lock();
        auto* update = dynamic_cast<LocationsViewModelUpdateLocationsObserver*>(&observer);
        if (self && update != nullptr) update->locationsViewModelDidUpdateLocations(*self);
    });
}

// Qualities do not change which rows exist, so the sections stay and observers are only asked to
// reload.
void LocationsViewModel::qualitiesDidChange(placora::Placora&) {
    if (const auto analytics = analitycsManager_.lock()) analytics->trace("Qualities reloaded");
    std::weak_ptr<LocationsViewModel> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->async([weakSelf] {
        if (const auto self = weakSelf.lock()) self->notifyReloadDataToAll();
    });
}

// Changes of a single quality are not passed on to observers.
void LocationsViewModel::qualityDidChange(placora::Placora&, const std::string&) {}

// Only a change of protocol matters here, since double VPN depends on it. On the main thread the
// change is applied at once, so the caller finds the rows already updated; from another thread it
// is queued.
void LocationsViewModel::settora(settora::Settora&,
                                 const std::vector<settora::PreferenceKey>& didUpdatePreferences) {
    if (std::ranges::find(didUpdatePreferences, settora::PreferenceKey::vpnProtocol) ==
        didUpdatePreferences.end()) {
        return;
    }
    // The preferences may change on any thread; the items and the observers belong to the main one.
    const auto apply = [](const std::shared_ptr<LocationsViewModel>& self) {
        self->setIsDoubleVPNEnabled(self->doubleVPNFromPreferences());
    };
    if (platform::MainLoop::isMainThread()) {
        apply(shared_from_this());
        return;
    }
    std::weak_ptr<LocationsViewModel> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->async([weakSelf, apply] {
        if (const auto self = weakSelf.lock()) apply(self);
    });
}

// No value means either that the module is gone or that it has no quality for this identifier.
std::optional<echovan::ConnectionQuality> LocationsViewModel::quality(const std::string& identifier) const {
    const auto module = placora_.lock();
    return module ? module->quality(identifier) : std::nullopt;
}

}  // namespace facetta
