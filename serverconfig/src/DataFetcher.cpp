/*
 * Downloads the location lists, the server configurations, the credential and the DNS guard
 * domains, and passes each answer to where it belongs. The refresh calls hand the network accessor
 * a callback built by storing, which writes the answer to the data file of its DataType and
 * reports one bool. The credential goes to the credential store, while the DNS guard domains are
 * only forwarded. The callbacks hold the fetcher weakly, so an answer that arrives after its
 * destruction is dropped and the caller's completion does not run.
 */
#include "gorvath/DataFetcher.h"

#include <vector>

#include "gorvath/FetchedData.h"
#include "gorvath/Passphrases.h"

namespace gorvath {

std::shared_ptr<DataFetcher> DataFetcher::create(std::shared_ptr<parlon::ProviderAccess> networkAccessor,
                                                 std::shared_ptr<DataProviderFactory> dataProviderFactory,
                                                 std::shared_ptr<CredentialStore> credentialStore) {
    return std::make_shared<DataFetcher>(Private(), std::move(networkAccessor), std::move(dataProviderFactory),
                                         std::move(credentialStore));
}

DataFetcher::DataFetcher(Private, std::shared_ptr<parlon::ProviderAccess> networkAccessor,
                         std::shared_ptr<DataProviderFactory> dataProviderFactory,
                         std::shared_ptr<CredentialStore> credentialStore)
    : networkAccessor_(std::move(networkAccessor)),
      dataProviderFactory_(std::move(dataProviderFactory)),
      credentialStore_(std::move(credentialStore)) {}

template <class T>
std::function<void(BackendResult<T>)> DataFetcher::storing(DataType type, RefreshCompletion completion) {
    return [weak = weak_from_this(), type, completion = std::move(completion)](BackendResult<T> result) {
        const auto self = weak.lock();
        if (!self) return;
        // A failed download skips storeFetched, so the file keeps its earlier contents and the
        // completion gets false. The provider is looked up only when the answer arrives.
        const bool stored = result && storeFetched(*self->dataProviderFactory_->provider(type), *result);
        // The completion may be empty: reloadAfterEvent starts refreshConfigs without one.
        if (completion) completion(stored);
    };
}

void DataFetcher::refreshLocationsCategories(RefreshCompletion completion) {
    networkAccessor_->fetchLocationsCategories(
        storing<std::shared_ptr<const parlon::LocationResponse>>(DataType::locationsCategories, std::move(completion)));
}

void DataFetcher::refreshLocationsAddresses(RefreshCompletion completion) {
    networkAccessor_->fetchLocationsAddress(
        storing<std::vector<parlon::LocationAddress>>(DataType::locationsAddresses, std::move(completion)));
}

void DataFetcher::refreshConfigs(RefreshCompletion completion) {
    using parlon::ServerConfigType;
    // All four protocol lists come in one response and share one data file, so leaving a type out
    // here would affect what ServerProvider can later find for it.
    networkAccessor_->obtainConfigs(
        {ServerConfigType::tcp, ServerConfigType::udp, ServerConfigType::ipsec, ServerConfigType::wireguard},
        storing<parlon::ConfigsResponse>(DataType::configs, std::move(completion)));
}

void DataFetcher::obtainCredential(BackendCompletion<parlon::Credential> completion) {
    networkAccessor_->credential(
        [weak = weak_from_this(), completion = std::move(completion)](BackendResult<parlon::Credential> result) {
            const auto self = weak.lock();
            if (!self) return;
            if (result) {
                // The credential is stored before the completion runs, so a caller that sees
                // success can go on to read it from the store. A failed store replaces the
                // downloaded credential with its error.
                if (auto stored = self->credentialStore_->store(*result, kKeyPassphrase); !stored) {
                    result = std::unexpected(std::vector{std::move(stored.error())});
                }
            }
            completion(std::move(result));
        });
}

void DataFetcher::obtainDNSGuardDomains(BackendCompletion<parlon::DNSGuard> completion) {
    networkAccessor_->obtainDNSGuardDomains(
        [weak = weak_from_this(), completion = std::move(completion)](BackendResult<parlon::DNSGuard> result) {
            if (weak.lock()) completion(std::move(result));
        });
}

}  // namespace gorvath
