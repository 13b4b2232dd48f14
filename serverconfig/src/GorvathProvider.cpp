/*
 * Ties the data files, downloads, credential and protocol providers together behind one object.
 * Reads of locations go through the locations cache to the data files, and configuration requests
 * go to the provider for their protocol. Reloads download into the files first and only then drop
 * the cached locations and tell the observers, so that the next read finds the new data. Change
 * events from the monitor start the same kind of reload, but with a wait bounded in time.
 */
#include "gorvath/GorvathProvider.h"

#include <atomic>
#include <variant>

#include "gorvath/DNSGuardian.h"
#include "gorvath/Passphrases.h"
#include "gorvath/ServerProvider.h"
#include "parlon/EventsMonitor.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/TimerService.h"

namespace gorvath {

// Builds the whole object graph. The fetcher, the locations provider and both protocol providers
// work on data providers from the one factory, so what a refresh stores is what the others read.
// The urlSession setting is optional and falls back to the shared session.
std::shared_ptr<GorvathProvider> GorvathProvider::configured(std::shared_ptr<parlon::ProviderAccess> api,
                                                             Referrer referrer,
                                                             std::shared_ptr<bedrune::KeychainManageable> credentialStore,
                                                             GorvathSettings settings) {
    auto userDefaults = platform::UserDefaults::standard();
    auto credentials = std::make_shared<CredentialStore>(std::move(credentialStore));
    auto factory = DataProviderFactory::create(referrer, std::move(settings.bundle));
    auto fetcher = DataFetcher::create(api, factory, credentials);
    auto guardian = DNSGuardian::create(fetcher, userDefaults);
    auto configs = factory->configsDataProvider();
    auto wireguard = WireguardProtocolProvider::create(
        configs, settings.urlSession ? std::move(settings.urlSession) : platform::URLSession::shared(),
        std::make_shared<ServerProvider>(configs), credentials, fetcher, guardian);
    // This ServerProvider is a separate object from the WireGuard one, but reads the same configs
    // data provider.
    auto common =
        CommonProtocolsProvider::create(fetcher, std::make_shared<ServerProvider>(configs), credentials, guardian);
    auto locations = std::make_shared<LocationsProvider>(factory, std::make_shared<LocationsProvider::Cache>());
    auto provider = std::make_shared<GorvathProvider>(Private(), factory, fetcher, std::move(wireguard),
                                                      std::move(common), std::move(locations), userDefaults, api,
                                                      std::move(credentials), settings.eventReloadBound);

    // The monitor holds the provider weakly; the registration lasts as long as both live.
    if (const auto monitor = api->eventsMonitor()) monitor->addObserver(provider);
    // Seeding runs before the provider is returned, so a caller's first read can find a file even
    // if nothing was ever downloaded. A failed seed is only logged and does not stop the setup.
    seedDataFiles(*factory);
    guardian->scheduleRefresh();
    return provider;
}

GorvathProvider::GorvathProvider(Private, std::shared_ptr<DataProviderFactory> dataProviderFactory,
                                 std::shared_ptr<DataFetcher> dataFetcher,
                                 std::shared_ptr<WireguardProtocolProvider> wireguardProtocolProvider,
                                 std::shared_ptr<CommonProtocolsProvider> commonProtocolsProvider,
                                 std::shared_ptr<LocationsProvider> locationsProvider,
                                 std::shared_ptr<platform::UserDefaults> userDefaults,
                                 std::shared_ptr<parlon::ProviderAccess> networkAccessor,
                                 std::shared_ptr<CredentialStore> credentialStore,
                                 platform::DispatchDuration eventReloadBound)
    : dataProviderFactory_(std::move(dataProviderFactory)),
      dataFetcher_(std::move(dataFetcher)),
      wireguardProtocolProvider_(std::move(wireguardProtocolProvider)),
      commonProtocolsProvider_(std::move(commonProtocolsProvider)),
      locationsProvider_(std::move(locationsProvider)),
      userDefaults_(std::move(userDefaults)),
      networkAccessor_(std::move(networkAccessor)),
      credentialStore_(std::move(credentialStore)),
      eventReloadBound_(eventReloadBound) {}

void GorvathProvider::authorize(BackendCompletion<bool> completion) {
    // With a credential in the store the completion runs at once, on the calling thread and
    // without a download. Otherwise it runs when the download answers.
    if (credentialStore_->hasCredential()) {
        completion(true);
        return;
    }
    dataFetcher_->obtainCredential([completion = std::move(completion)](BackendResult<parlon::Credential> result) {
        if (result) {
            // obtainCredential has already stored the credential by now, so true means the same on
            // both paths: it is in the store.
            completion(true);
        } else {
            completion(std::unexpected(std::move(result.error())));
        }
    });
}

// Removes only the credential; the data files and the locations cache stay.
void GorvathProvider::invalidate() { credentialStore_->remove(); }

std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error>
GorvathProvider::fetchLocationsCategories() {
    return locationsProvider_->locationsCategories(kKeyPassphrase);
}

std::expected<std::vector<parlon::LocationAddress>, platform::Error> GorvathProvider::fetchLocationsAddresses() {
    return locationsProvider_->locationsAddresses(kKeyPassphrase);
}

void GorvathProvider::fetchConfig(const std::string& region, const ServerProtocol& protocol,
                                  BackendCompletion<VPNServer> completion) {
    // WireGuard goes its own way because its session request needs the caller's public key. The
    // other protocols share one provider, which gets the protocol itself to choose the list.
    if (const auto* wireguard = std::get_if<WireGuardProtocol>(&protocol)) {
        wireguardProtocolProvider_->fetchConfig(region, wireguard->publicKey, kKeyPassphrase, std::move(completion));
    } else {
        commonProtocolsProvider_->fetchConfig(region, protocol, kKeyPassphrase, std::move(completion));
    }
}

void GorvathProvider::stopWireguardServer(StopCompletion completion) {
    wireguardProtocolProvider_->stopServer(std::move(completion));
}

// No cache entry has to be dropped here, because ServerProvider reads the configs file on each
// call.
void GorvathProvider::reloadConfigs(DataFetcher::RefreshCompletion completion) {
    dataFetcher_->refreshConfigs(std::move(completion));
}

void GorvathProvider::reloadLocationsAddress(DataFetcher::RefreshCompletion completion) {
    // The member pointer names the cache entry to forget, so a reload of the addresses leaves the
    // cached categories in place.
    dataFetcher_->refreshLocationsAddresses(
        replacing(&LocationsProvider::Cache::addresses, std::move(completion)));
}

void GorvathProvider::reloadLocationsCategories(DataFetcher::RefreshCompletion completion) {
    dataFetcher_->refreshLocationsCategories(
        replacing(&LocationsProvider::Cache::locations, std::move(completion)));
}

// A stored download is what the provider serves from then on, as after an event cycle: the
// entry is forgotten and the observers hear of it before the caller's completion runs.
template <class Entry>
DataFetcher::RefreshCompletion GorvathProvider::replacing(Entry LocationsProvider::Cache::*entry,
                                                          DataFetcher::RefreshCompletion completion) {
    return [weak = weak_from_this(), entry, completion = std::move(completion)](bool stored) {
        // When the download was not stored, the cache still matches the file, so it is kept and
        // the observers are not called. If this provider is gone, that step is skipped but the
        // completion below still gets the result.
        if (const auto self = weak.lock(); self && stored) {
            (self->locationsProvider_->cache().get()->*entry).forget();
            self->notifyObservers([&self](GorvathObserver& observer) { observer.gorvathProviderDidUpdateData(*self); });
        }
        if (completion) completion(stored);
    };
}

void GorvathProvider::eventsMonitor(parlon::EventsMonitoring&, const std::vector<parlon::Event>& events) {
    for (const auto& event : events) {
        // Each matching event runs a full reload before the next event is looked at. Two matching
        // events in one batch mean two reloads in a row, and this thread may wait up to the bound
        // for each.
        if (event.type.kind() == parlon::EventType::Kind::locationsAndConfigsChanged) reloadAfterEvent();
    }
}

// Runs on the thread that delivered the events and blocks it. The downloads' answers come on the
// global pool, which grows while a dispatch wait blocks one of its threads; the bound keeps a
// download that never answers from holding this thread, and the events' acknowledgement, forever.
void GorvathProvider::reloadAfterEvent() {
    // Signalled by the timer and by the finished downloads; whichever comes first ends the wait.
    // Both callbacks hold the semaphore by shared pointer, so the later one can still signal it
    // after this method has returned.
    const auto finished = platform::DispatchSemaphore::create(0);
    // Armed first, so that the bound runs from the start of the downloads.
    const platform::TimerHandle bound = platform::TimerService::shared().schedule(
        eventReloadBound_, std::nullopt, platform::DispatchQueue::global(), [finished] { finished->signal(); });

    const auto downloads = platform::DispatchGroup::create();
    // Each enter comes before its download starts, since an answer that arrived first would call
    // leave without a matching enter. The bool is ignored: a failed download counts as finished
    // too.
    downloads->enter();
    dataFetcher_->refreshLocationsCategories([downloads](bool) { downloads->leave(); });
    downloads->enter();
    dataFetcher_->refreshLocationsAddresses([downloads](bool) { downloads->leave(); });
    // Started but not waited for: it is outside the group, and the cache cleared below holds only
    // locations.
    dataFetcher_->refreshConfigs();
    const auto downloaded = std::make_shared<std::atomic<bool>>(false);
    // Registered after both enters. If the categories answer before the addresses are even
    // started, the group may be empty for a moment, but no notification is waiting on it yet.
    downloads->notify(platform::DispatchQueue::global(), [finished, downloaded] {
        // Set before the signal, so that the thread woken by it reads true. A wait ended by the
        // timer normally reads false.
        downloaded->store(true);
        finished->signal();
    });
    finished->wait();
    if (!downloaded->load()) log("Location downloads still running at the bound; the cache is cleared without them");

    // Cleared on both outcomes. After a timeout or a failed download, the next read loads whatever
    // the files hold at that time.
    locationsProvider_->cache()->clear();
    notifyObservers([this](GorvathObserver& observer) { observer.gorvathProviderDidUpdateData(*this); });
}

}  // namespace gorvath
