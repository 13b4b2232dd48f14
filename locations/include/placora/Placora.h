#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "echovan/ConnectionQuality.h"
#include "echovan/Echovan.h"
#include "parlon/LocationAccess.h"
#include "parlon/LocationAddress.h"
#include "parlon/Region.h"
#include "placora/FavoriteLocationsManagement.h"
#include "placora/LocationDescriptions.h"
#include "placora/LocationsForestProvider.h"
#include "placora/LocationsObservers.h"
#include "placora/LocationsProvider.h"
#include "placora/PlacoraContext.h"
#include "platform/base/CacheEntry.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/icmp/IcmpEchoClient.h"
#include "tessary/Module.h"
#include "tessary/ObserviationHandler.h"

namespace placora {

class CatalogueIndex;

// The one place the client asks about locations: the catalogue and its look-ups, the optimal
// location, per-region qualities and the favourites. One module per signed-in user.
//
// Every look-up reads the provider's catalogue afresh and finds its region through an index kept
// while the provider keeps that catalogue. Qualities of every region with an address
// are measured in one batch, never two at once and at most once every ten minutes of the timer
// service's wall clock, counted from the start of the previous batch; results reach the observers
// that hear qualities, each on its queue. The module's own fields are guarded by its mutex (the
// addresses by their own), which is never held while the provider, the backend client, the
// quality service or an observer is called.
class Placora : public tessary::Module<Placora, PlacoraContext>, public std::enable_shared_from_this<Placora> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Context = PlacoraContext;
    static constexpr std::string_view kTypeName = "Placora";

    // An index drawn uniformly below `count` (never 0).
    using IndexDraw = std::function<std::size_t(std::size_t count)>;

    // What tests replace; an empty member takes the real one (ICMP sockets, the kernel's random
    // source).
    struct Instruments {
        platform::IcmpEchoClientFactory pingClients = {};
        IndexDraw indexDraw = {};
    };

    // A context with a field left empty is a programming error and stops the program.
    static std::shared_ptr<Placora> create(Context context);
    static std::shared_ptr<Placora> create(Context context, Instruments instruments);

    Placora(Private, Context context, Instruments instruments);

    std::shared_ptr<LocationsForestProvider> forestProvider() const { return forestProvider_; }
    std::shared_ptr<FavoriteLocationsManagement> favoritesContainer() const { return favoritesContainer_; }

    // Region code to server address: fetched from the provider on the first read (empty when that
    // fails) and kept until replaced or the provider says its lists changed; a fetch that either
    // overtook is not kept.
    std::vector<parlon::LocationAddress> addresses();
    void setAddresses(std::vector<parlon::LocationAddress> addresses);

    // Asks the backend for the optimal region and keeps it; true when it was had. Nothing is
    // called when the module is gone before the answer.
    void setupOptimal(std::function<void(bool)> completion);
    // The server's optimal region, else the best measured one, else "" without regions, else a
    // region drawn at random on every read.
    std::string optimalLocation();

    std::optional<echovan::ConnectionQuality> quality(const std::string& identifier) const;
    // Pings the region's address; nothing when the region or its address is unknown.
    void connectionQuality(const std::string& identifier, std::function<void(std::optional<double>)> completion);

    std::shared_ptr<const RegionDescription> region(const std::string& identifier);
    // The identifier of the first region with this region code.
    std::optional<std::string> identifier(const std::string& regionCode);
    // The first country with this country code.
    std::shared_ptr<const CountryDescription> country(const std::string& countryCode);

    // Asks the provider to refresh its data files; waits for nothing. Whatever it stores, like
    // every change the provider announces, reaches the observers that hear of new locations.
    void reloadData();
    void reloadQualities();

    void addObserver(std::weak_ptr<LocationsObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr);
    void removeObserver(const LocationsObserver* observer);

    // Stops the quality service and removes every observer.
    void invalidate() override;

private:
    // The provider's change notice: the addresses are read again, the locations lists are told.
    void providerDidChange();
    // The provider's catalogue as it is now; none when it cannot be read.
    std::shared_ptr<const parlon::LocationResponse> catalogue();
    static const std::vector<parlon::Region>& regionsOf(const std::shared_ptr<const parlon::LocationResponse>& catalogue);
    static std::optional<std::string> addressOf(const std::vector<parlon::LocationAddress>& addresses,
                                                const std::string& regionCode);
    // The catalogue's regions by identifier and region code and its countries by code, made again
    // only when the provider's catalogue is another one.
    std::shared_ptr<const CatalogueIndex> indexOf(const std::shared_ptr<const parlon::LocationResponse>& catalogue);
    std::size_t drawIndex(std::size_t count);
    // Tells the observers of kind `Kind` (qualities or locations reloads), each on its queue.
    template <class Kind>
    void notifyObservers(std::function<void(Kind&, Placora&)> body);

    tessary::ObserviationHandler<LocationsObserver> observiationHandler_;
    const std::shared_ptr<LocationsProvider> locationsProvider_;
    const std::shared_ptr<parlon::LocationAccess> locationAccessor_;
    const std::shared_ptr<echovan::Echovan> echovan_;
    const std::shared_ptr<FavoriteLocationsManagement> favoritesContainer_;
    const std::shared_ptr<LocationsForestProvider> forestProvider_;
    const IndexDraw indexDraw_;
    platform::CacheEntry<std::vector<parlon::LocationAddress>> addresses_;

    mutable std::mutex mutex_;
    bool reloadingQualities_ = false;
    std::optional<std::chrono::system_clock::time_point> lastReload_;
    std::optional<parlon::Region> optimalRegion_;
    std::shared_ptr<const CatalogueIndex> catalogueIndex_;
};

}  // namespace placora
