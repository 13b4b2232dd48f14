/*
 * Picks a location, looks up regions and countries, measures connection quality and tells
 * observers of changes. Catalogue reads go to the provider each time and are searched through an
 * index kept for the current catalogue, while addresses come from a cache that the provider's
 * change notice empties. The optimal region, the index and the reload state share one mutex, which
 * is released before any call to the provider, the pinger, a completion or an observer. Instances
 * come from create(), which also connects the change notice.
 */
#include "placora/Placora.h"

#include <algorithm>
#include <utility>

#include "gorvath/RandomIndex.h"
#include "CatalogueIndex.h"
#include "placora/ProvidedLocationsForest.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Fatal.h"
#include "tessary/DoubleExtensions.h"

namespace placora {

namespace {

// The shortest time between the starts of two quality reloads.
constexpr std::chrono::duration<double> kQualitiesReloadInterval{10 * tessary::minute};

void requireContextField(bool present, std::string_view field) {
    if (!present) platform::fatal("Placora: the context's " + std::string(field) + " is missing");
}

}  // namespace

std::shared_ptr<Placora> Placora::create(Context context) { return create(std::move(context), Instruments{}); }

std::shared_ptr<Placora> Placora::create(Context context, Instruments instruments) {
    // Checked before the construction, which moves these pointers out of the context.
    requireContextField(context.locationsProvider != nullptr, "locationsProvider");
    requireContextField(context.locationAccessor != nullptr, "locationAccessor");
    requireContextField(context.favoritesContainer != nullptr, "favoritesContainer");
    // A caller may supply its own draw, for instance a fixed one; without it the choice is random.
    if (!instruments.indexDraw) instruments.indexDraw = gorvath::randomIndex;
    auto placora = std::make_shared<Placora>(Private(), std::move(context), std::move(instruments));
    // Set only after make_shared, as a weak pointer needs an owner to refer to. The capture is
    // weak because this object holds the provider: a strong one would make a cycle that keeps both
    // alive.
    placora->locationsProvider_->setChangeHandler([weakSelf = std::weak_ptr(placora)] {
        if (const auto self = weakSelf.lock()) self->providerDidChange();
    });
    return placora;
}

// The forest provider is built from the member locationsProvider_, the context's pointer having
// been moved from, so that member must be declared before forestProvider_ in the class.
Placora::Placora(Private, Context context, Instruments instruments)
    : locationsProvider_(std::move(context.locationsProvider)),
      locationAccessor_(std::move(context.locationAccessor)),
      echovan_(echovan::Echovan::create(false, std::move(instruments.pingClients))),
      favoritesContainer_(std::move(context.favoritesContainer)),
      forestProvider_(std::make_shared<ProvidedLocationsForest>(locationsProvider_)),
      indexDraw_(std::move(instruments.indexDraw)) {}

// A failed read becomes null, which regionsOf() and indexOf() both accept as a catalogue with
// nothing in it.
std::shared_ptr<const parlon::LocationResponse> Placora::catalogue() {
    auto catalogue = locationsProvider_->fetchLocationsCategories();
    if (!catalogue) return nullptr;
    return std::move(*catalogue);
}

// Returns a reference into the catalogue, so the caller must hold the catalogue while using it.
// The static empty list gives the null case something lasting to refer to.
const std::vector<parlon::Region>& Placora::regionsOf(const std::shared_ptr<const parlon::LocationResponse>& catalogue) {
    static const std::vector<parlon::Region> kNone;
    return catalogue ? catalogue->regions() : kNone;
}

std::vector<parlon::LocationAddress> Placora::addresses() {
    // Read before the fetch and handed to keep() afterwards, to show which state of the cache the
    // fetch started from.
    auto cached = addresses_.read();
    if (cached.value) return std::move(*cached.value);
    auto fetched = locationsProvider_->fetchLocationsAddresses();
    auto addresses = fetched ? std::move(*fetched) : std::vector<parlon::LocationAddress>{};
    // Not kept over a provider's notice or a caller's list that came meanwhile.
    addresses_.keep(addresses, cached);
    return addresses;
}

void Placora::setAddresses(std::vector<parlon::LocationAddress> addresses) { addresses_.set(std::move(addresses)); }

// The first entry with the region code wins, and a code without an entry gives nullopt.
std::optional<std::string> Placora::addressOf(const std::vector<parlon::LocationAddress>& addresses,
                                              const std::string& regionCode) {
    for (const auto& entry : addresses) {
        if (entry.region == regionCode) return entry.address;
    }
    return std::nullopt;
}

// A failure is logged and leaves an earlier optimal region in place. The request does not keep
// this object alive, and if it has gone when the answer comes, the completion is not called.
void Placora::setupOptimal(std::function<void(bool)> completion) {
    locationAccessor_->fetchOptimalLocation(
        [weakSelf = weak_from_this(), completion = std::move(completion)](parlon::NetworkEngineTypes::Result<parlon::Region> result) {
            auto self = weakSelf.lock();
            if (!self) return;
            if (result) {
                std::lock_guard lock(self->mutex_);
                self->optimalRegion_ = std::move(*result);
            } else {
                log(result.error());
            }
            // Called after the lock is released, so the completion may itself call
            // optimalLocation().
            if (completion) completion(result.has_value());
        });
}

// Accepts 0 up to count - 1: with a count of 3 a draw of 2 passes and a draw of 3 is fatal. A
// count of 0 has no valid index, so callers must rule it out first.
std::size_t Placora::drawIndex(std::size_t count) {
    const auto index = indexDraw_(count);
    if (index >= count) platform::fatal("Placora: the index draw gave " + std::to_string(index) + " of " + std::to_string(count));
    return index;
}

// Tries the backend's optimal region first, then the best measured quality, then a drawn region of
// the catalogue. The result is a region identifier, or an empty string when the catalogue has no
// regions or cannot be read.
std::string Placora::optimalLocation() {
    {
        std::lock_guard lock(mutex_);
        if (optimalRegion_) return optimalRegion_->id;
    }
    // The measurements are started with region identifiers as their keys, so the best key can be
    // returned as it is.
    if (auto best = echovan_->bestQualityKey()) return *best;
    const auto catalogue = this->catalogue();
    const auto& regions = regionsOf(catalogue);
    if (regions.empty()) return "";
    return regions[drawIndex(regions.size())].id;
}

std::optional<echovan::ConnectionQuality> Placora::quality(const std::string& identifier) const {
    return echovan_->quality(identifier);
}

void Placora::connectionQuality(const std::string& identifier, std::function<void(std::optional<double>)> completion) {
    const auto catalogue = this->catalogue();
    // The temporary index may go at the end of this statement: the pointer found leads into the
    // catalogue, which the local above holds.
    const auto* found = indexOf(catalogue)->byIdentifier(identifier);
    std::optional<std::string> address;
    if (found != nullptr) address = addressOf(addresses(), found->region);
    // An unknown identifier and a region without an address end alike: the completion gets nullopt
    // before this call returns, and nothing is measured.
    if (!address) {
        if (completion) completion(std::nullopt);
        return;
    }
    echovan_->calculateQuality(*address, identifier, [completion = std::move(completion)](double milliseconds) {
        if (completion) completion(milliseconds);
    });
}

std::shared_ptr<const RegionDescription> Placora::region(const std::string& identifier) {
    const auto catalogue = this->catalogue();
    const auto* found = indexOf(catalogue)->byIdentifier(identifier);
    // describe() receives a copy of the region, so the result stays valid after this catalogue is
    // released.
    return found != nullptr ? describe(*found) : nullptr;
}

std::optional<std::string> Placora::identifier(const std::string& regionCode) {
    const auto catalogue = this->catalogue();
    const auto* found = indexOf(catalogue)->byRegionCode(regionCode);
    return found != nullptr ? std::optional(found->id) : std::nullopt;
}

std::shared_ptr<const CountryDescription> Placora::country(const std::string& countryCode) {
    const auto catalogue = this->catalogue();
    const auto* found = indexOf(catalogue)->countryByCode(countryCode);
    return found != nullptr ? describe(*found) : nullptr;
}

std::shared_ptr<const CatalogueIndex> Placora::indexOf(const std::shared_ptr<const parlon::LocationResponse>& catalogue) {
    {
        std::lock_guard lock(mutex_);
        // Compares the catalogue object itself, not its contents, so a newly loaded catalogue gets
        // a new index even if it lists the same regions.
        if (catalogueIndex_ && catalogueIndex_->indexes(catalogue)) return catalogueIndex_;
    }
    // Made outside the lock; two callers racing over a new catalogue each make one, the last kept.
    auto made = std::make_shared<const CatalogueIndex>(catalogue);
    std::lock_guard lock(mutex_);
    // The empty index made for a failed read is returned but not kept, so it does not push out the
    // index of a good catalogue.
    if (catalogue) catalogueIndex_ = made;
    return made;
}

void Placora::reloadData() {
    // What they store reaches the lists through the provider's change notice.
    locationsProvider_->reloadConfigs([](bool) {});
    locationsProvider_->reloadLocationsCategories([](bool) {});
    locationsProvider_->reloadLocationsAddress([](bool) {});
}

void Placora::providerDidChange() {
    // Emptied before the observers are told, so that one asking for addresses in answer does not
    // get the old list.
    addresses_.forget();
    // A list made before the catalogue came in would otherwise keep showing only what it found then.
    notifyObservers<LocationsReloadObserver>(
        [](LocationsReloadObserver& observer, Placora& placora) { observer.locationsDidChange(placora); });
}

void Placora::reloadQualities() {
    {
        // The check and the marking are one step, so concurrent callers start one reload.
        std::lock_guard lock(mutex_);
        // A running reload turns further calls away however long it takes, even beyond the
        // interval.
        if (reloadingQualities_) return;
        const auto now = platform::TimerService::shared().wallNow();
        // Counted from the start of the last reload: after one begun at 12:00, a call at 12:09 is
        // turned away and one at exactly 12:10 goes ahead.
        if (lastReload_ && now - *lastReload_ < kQualitiesReloadInterval) return;
        reloadingQualities_ = true;
        lastReload_ = now;
    }
    const auto addresses = this->addresses();
    std::vector<echovan::KeyHostPair> pairs;
    const auto catalogue = this->catalogue();
    for (const auto& region : regionsOf(catalogue)) {
        // The address is found by region code but the pair is keyed by identifier, which quality()
        // and optimalLocation() rely on. Regions without an address are left out of the
        // measurement.
        if (auto address = addressOf(addresses, region.region)) pairs.push_back({region.id, std::move(*address)});
    }
    const std::weak_ptr<Placora> weakSelf = weak_from_this();
    echovan_->calculateQualities(
        pairs,
        [weakSelf](const std::string& key, double) {
            // The key is captured by value, as a notice may run on an observer's queue after this
            // callback has returned.
            if (auto self = weakSelf.lock()) {
                self->notifyObservers<QualitiesReloadObserver>(
                    [key](QualitiesReloadObserver& observer, Placora& placora) { observer.qualityDidChange(placora, key); });
            }
        },
        [weakSelf] {
            auto self = weakSelf.lock();
            if (!self) return;
            // Idle before the observers hear of the end, so that one of them may start the next.
            {
                std::lock_guard lock(self->mutex_);
                // Only this callback clears the flag. The interval still holds, so an observer can
                // start the next reload from the notice only if ten minutes have passed since this
                // one began.
                self->reloadingQualities_ = false;
            }
            self->notifyObservers<QualitiesReloadObserver>(
                [](QualitiesReloadObserver& observer, Placora& placora) { observer.qualitiesDidChange(placora); });
        });
}

template <class Kind>
void Placora::notifyObservers(std::function<void(Kind&, Placora&)> body) {
    observiationHandler_.notify([weakSelf = weak_from_this(), body = std::move(body)](LocationsObserver& observer) {
        // All observers are registered under the base type, so each notice is offered to every one
        // and skipped by those not of this kind. An observer that implements both kinds hears
        // both.
        auto* ofKind = dynamic_cast<Kind*>(&observer);
        if (ofKind == nullptr) return;
        if (auto self = weakSelf.lock()) body(*ofKind, *self);
    });
}

void Placora::addObserver(std::weak_ptr<LocationsObserver> observer, std::shared_ptr<platform::DispatchQueue> queue) {
    observiationHandler_.addObserver(std::move(observer), std::move(queue));
}

void Placora::removeObserver(const LocationsObserver* observer) { observiationHandler_.removeObserver(observer); }

// The provider's change handler stays set, so later notices still empty the address cache but find
// no observers unless some are added again.
void Placora::invalidate() {
    echovan_->invalidate();
    observiationHandler_.removeAllObservers();
}

}  // namespace placora
