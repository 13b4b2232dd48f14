#pragma once

// The generated location catalogue the locations benchmarks share: 5 groups of 20 countries of 50
// regions (5,000 regions), one region in ten going through the first region; countries carry real
// country codes, so each has a flag. Also the in-memory provider and the backend that serve it.
#include <expected>
#include <memory>
#include <utility>
#include <vector>

#include "parlon/LocationResponse.h"
#include "parlon/ProviderAccess.h"
#include "placora/LocationsProvider.h"
#include "platform/dispatch/DispatchQueue.h"

namespace tavrin_bench {

inline constexpr int kCatalogueGroups = 5;
inline constexpr int kCatalogueCountriesPerGroup = 20;
inline constexpr int kCatalogueRegionsPerCountry = 50;

enum class CatalogueForest {
    grouped,         // groups at the top, their countries under them
    countriesAtTop,  // the countries at the top, as the locations list reads them
};

std::shared_ptr<const parlon::LocationResponse> generatedCatalogue(
    CatalogueForest forest = CatalogueForest::grouped);

// The decoded catalogue held in memory, as the provider serves it once read.
class InMemoryProvider : public placora::LocationsProvider {
public:
    explicit InMemoryProvider(std::shared_ptr<const parlon::LocationResponse> catalogue)
        : catalogue_(std::move(catalogue)) {}
    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> fetchLocationsCategories()
        override {
        return catalogue_;
    }
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> fetchLocationsAddresses() override {
        return std::vector<parlon::LocationAddress>{};
    }
    void reloadConfigs(ReloadCompletion) override {}
    void reloadLocationsCategories(ReloadCompletion) override {}
    void reloadLocationsAddress(ReloadCompletion) override {}
    void setChangeHandler(ChangeHandler) override {}  // the catalogue never changes

private:
    const std::shared_ptr<const parlon::LocationResponse> catalogue_;
};

// The backend as the benchmark needs it: it serves the generated catalogue and fails every other
// call, so the provider stores that catalogue in its file and nothing else reaches the network.
class CatalogueBackend : public parlon::ProviderAccess {
public:
    // Answers on the global pool, as the backend client does.
    template <class T>
    static parlon::RequestId answer(parlon::AccessCompletion<T> completion,
                                    parlon::NetworkEngineTypes::Result<T> result) {
        platform::DispatchQueue::global()->async(
            [completion = std::move(completion), result = std::move(result)]() mutable {
                if (completion) completion(std::move(result));
            });
        return parlon::RequestId::next();
    }
    template <class T>
    static parlon::RequestId refuse(parlon::AccessCompletion<T> completion) {
        return answer(std::move(completion),
                      parlon::NetworkEngineTypes::Result<T>(std::unexpected(
                          std::vector<platform::Error>{platform::Error("Bench", 1, "no backend")})));
    }
    std::shared_ptr<parlon::EventsMonitor> eventsMonitor() const override { return nullptr; }
    parlon::RequestId fetchLocationsCategories(
        parlon::AccessCompletion<std::shared_ptr<const parlon::LocationResponse>> c) override {
        return answer(std::move(c),
                      parlon::NetworkEngineTypes::Result<std::shared_ptr<const parlon::LocationResponse>>(
                          generatedCatalogue()));
    }
    parlon::RequestId fetchLocations(parlon::AccessCompletion<std::vector<parlon::Location>> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId locationsLastChange(parlon::AccessCompletion<parlon::LocationTimestamp> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId fetchLocationsAddress(
        parlon::AccessCompletion<std::vector<parlon::LocationAddress>> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId fetchOptimalLocation(parlon::AccessCompletion<parlon::Region> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId obtainVPNServer(const std::string&, const std::string&, int,
                                      parlon::AccessCompletion<parlon::VPNServer> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId obtainConfigs(const std::vector<parlon::ServerConfigType>&,
                                    parlon::AccessCompletion<parlon::ConfigsResponse> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId obtainProxyServer(const std::string&, const std::string&, int,
                                        parlon::AccessCompletion<parlon::ProxyServer> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId obtainWireGuardServer(const std::string&, const std::string&, int, const std::string&,
                                            parlon::AccessCompletion<parlon::VPNServer> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId credential(parlon::AccessCompletion<parlon::Credential> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId obtainDNSGuardDomains(parlon::AccessCompletion<parlon::DNSGuard> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId defaults(parlon::AccessCompletion<parlon::DefaultValues> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId account(parlon::AccessCompletion<parlon::Account> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId version(parlon::AccessCompletion<parlon::AppVersion> c) override {
        return refuse(std::move(c));
    }
    void cancel(parlon::RequestId) override {}
};

}  // namespace tavrin_bench
