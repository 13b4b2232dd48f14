#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/KeychainManageable.h"
#include "bedrune/Loggable.h"
#include "bedrune/Observable.h"
#include "gorvath/BackendResult.h"
#include "gorvath/CommonProtocolsProvider.h"
#include "gorvath/CredentialStore.h"
#include "gorvath/DataFetcher.h"
#include "gorvath/DataProviderFactory.h"
#include "gorvath/LocationsProvider.h"
#include "gorvath/VPNServerSource.h"
#include "gorvath/WireguardProtocolProvider.h"
#include "parlon/EventsObserver.h"
#include "parlon/ProviderAccess.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/DispatchTime.h"
#include "platform/urlsession/URLSession.h"

namespace gorvath {

class GorvathProvider;

// Hears that the location lists the provider serves may have changed: after each reload that the
// backend's events asked for (also when a download failed), synchronously on the thread that
// delivered the events, and after each reload of a location list that stored a new file, on the
// thread that delivered the download.
class GorvathObserver {
public:
    virtual ~GorvathObserver() = default;
    virtual void gorvathProviderDidUpdateData(GorvathProvider& provider) = 0;
};

// How a provider is built beyond its collaborators.
struct GorvathSettings {
    // The seeds' bundle; the library's resource bundle when empty.
    DataProvider::BundleSource bundle;
    // How long a reload that the backend's events asked for waits for its two location
    // downloads before it goes on as after a failed one: room for a token refresh and a
    // download, each under the 60-second idle time-out. Counted on the timer service's clock.
    platform::DispatchDuration eventReloadBound = std::chrono::seconds(120);
    std::shared_ptr<platform::URLSession> urlSession;  // the shared session when empty
};

// The one entry point of the server configuration provider: server records for the VPN
// connection core, the location lists for the locations module, the VPN credential for the
// application. Keeps three enciphered data files (seeded from the resource bundle on first start,
// downloaded again when the backend reports that locations and configurations changed), the
// credential in the Secret Service and the DNS-guard list in the user defaults.
class GorvathProvider : public bedrune::Loggable<GorvathProvider>,
                        public bedrune::Observable<GorvathObserver>,
                        public parlon::EventsObserver,
                        public VPNServerSource,
                        public std::enable_shared_from_this<GorvathProvider> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "GorvathProvider";

    // Builds the provider and its collaborators, registers it with the backend's events monitor
    // when there is one, seeds the missing data files and starts the DNS-guard schedule. Never
    // fails; a seed that cannot be stored prints one line.
    static std::shared_ptr<GorvathProvider> configured(std::shared_ptr<parlon::ProviderAccess> api, Referrer referrer,
                                                       std::shared_ptr<bedrune::KeychainManageable> credentialStore,
                                                       GorvathSettings settings = {});

    GorvathProvider(Private, std::shared_ptr<DataProviderFactory> dataProviderFactory,
                    std::shared_ptr<DataFetcher> dataFetcher,
                    std::shared_ptr<WireguardProtocolProvider> wireguardProtocolProvider,
                    std::shared_ptr<CommonProtocolsProvider> commonProtocolsProvider,
                    std::shared_ptr<LocationsProvider> locationsProvider,
                    std::shared_ptr<platform::UserDefaults> userDefaults,
                    std::shared_ptr<parlon::ProviderAccess> networkAccessor,
                    std::shared_ptr<CredentialStore> credentialStore, platform::DispatchDuration eventReloadBound);

    // success(true) at once when any credential text is stored (it is not deciphered here: a
    // lookup re-fetches an unreadable one); otherwise once the fetched credential is stored, on
    // the thread that delivers it, or the backend's errors unchanged.
    void authorize(BackendCompletion<bool> completion);
    // Forgets the credential; data files, caches and an open WireGuard session stay.
    void invalidate();

    // The cached list, else the file deciphered (which then fills the cache).
    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> fetchLocationsCategories();
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> fetchLocationsAddresses();

    void fetchConfig(const std::string& region, const ServerProtocol& protocol,
                     BackendCompletion<VPNServer> completion) override;
    void stopWireguardServer(StopCompletion completion) override;

    // Download one data file again and store it. A stored location list replaces the one the
    // fetches serve (its cache entry is forgotten) and the observers hear of it, before the
    // completion runs.
    void reloadConfigs(DataFetcher::RefreshCompletion completion);
    void reloadLocationsAddress(DataFetcher::RefreshCompletion completion);
    void reloadLocationsCategories(DataFetcher::RefreshCompletion completion);

    // For each event saying that locations and configurations changed: downloads both location
    // lists and waits for them here (at most the bound), starts the configurations download
    // without waiting, clears the location cache and notifies the observers.
    void eventsMonitor(parlon::EventsMonitoring& monitor, const std::vector<parlon::Event>& events) override;

private:
    void reloadAfterEvent();
    // The completion of a location list's download: see the reloads above.
    template <class Entry>
    DataFetcher::RefreshCompletion replacing(Entry LocationsProvider::Cache::*entry,
                                             DataFetcher::RefreshCompletion completion);

    const std::shared_ptr<DataProviderFactory> dataProviderFactory_;
    const std::shared_ptr<DataFetcher> dataFetcher_;
    const std::shared_ptr<WireguardProtocolProvider> wireguardProtocolProvider_;
    const std::shared_ptr<CommonProtocolsProvider> commonProtocolsProvider_;
    const std::shared_ptr<LocationsProvider> locationsProvider_;
    const std::shared_ptr<platform::UserDefaults> userDefaults_;
    const std::shared_ptr<parlon::ProviderAccess> networkAccessor_;
    const std::shared_ptr<CredentialStore> credentialStore_;
    const platform::DispatchDuration eventReloadBound_;
};

}  // namespace gorvath
