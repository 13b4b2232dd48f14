// The location list: a generated catalogue of 5,000 regions held as JSON bytes, parsed bare and
// decoded strictly, turned into the forest the locations list reads, and looked up by
// identifier and by region code through the locations module; then one look-up by identifier
// through the real server configuration provider (which keeps the catalogue it first reads).
//
//   locations_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bedrune/KeychainManager.h"
#include "gorvath/GorvathProvider.h"
#include "parlon/LocationAccess.h"
#include "parlon/ProviderAccess.h"
#include "parlon/LocationResponse.h"
#include "placora/FavoriteLocationsManagement.h"
#include "placora/GorvathLocationsProvider.h"
#include "placora/LocationsProvider.h"
#include "placora/Placora.h"
#include "placora/ProvidedLocationsForest.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/json/Json.h"

namespace {

constexpr int kGroups = 5;
constexpr int kCountriesPerGroup = 20;
constexpr int kRegionsPerCountry = 50;
constexpr int kLookups = 100;
// The strict decode may cost at most this many bare parses.
constexpr double kDecodeRatioBar = 2.0;

std::shared_ptr<const parlon::LocationResponse> generatedCatalogue() {
    std::vector<parlon::Group> groups;
    std::vector<parlon::Country> countries;
    std::vector<parlon::Region> regions;
    std::vector<parlon::Relation> forest;
    for (int group = 0; group < kGroups; ++group) {
        const std::string groupId = "g" + std::to_string(group);
        groups.push_back({.name = "Group " + std::to_string(group), .logo = "logo" + std::to_string(group) + ".png",
                          .id = groupId, .phrases = {"section"}});
        parlon::Relation groupNode{parlon::NodeType::category, groupId, {}};
        for (int country = 0; country < kCountriesPerGroup; ++country) {
            const std::string code = "C" + std::to_string(group * kCountriesPerGroup + country);
            const std::string countryId = groupId + "." + code;
            countries.push_back({.name = "Country " + code, .code = code, .id = countryId, .phrases = {code, "land"}});
            parlon::Relation countryNode{parlon::NodeType::country, countryId, {}};
            for (int region = 0; region < kRegionsPerCountry; ++region) {
                const std::string regionCode = code + "-" + std::to_string(region);
                const std::string regionId = countryId + "." + std::to_string(region);
                regions.push_back({.name = "City " + regionCode, .region = regionCode, .countryCode = code,
                                   .id = regionId, .phrases = {"city", regionCode}, .type = region % 3,
                                   .via = region % 10 == 0 ? "C0-0" : "", .target = ""});
                countryNode.items.push_back({parlon::NodeType::region, regionId, {}});
            }
            groupNode.items.push_back(std::move(countryNode));
        }
        forest.push_back(std::move(groupNode));
    }
    return parlon::LocationResponse::create(std::move(groups), std::move(countries), std::move(regions),
                                            std::move(forest));
}

const std::vector<std::uint8_t>& catalogueBytes() {
    static const auto bytes = platform::json::encode(*generatedCatalogue()).value();
    return bytes;
}

// The decoded catalogue held in memory, as the provider serves it once read.
class InMemoryProvider : public placora::LocationsProvider {
public:
    explicit InMemoryProvider(std::shared_ptr<const parlon::LocationResponse> catalogue)
        : catalogue_(std::move(catalogue)) {}
    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> fetchLocationsCategories() override {
        return catalogue_;
    }
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> fetchLocationsAddresses() override {
        return std::vector<parlon::LocationAddress>{};
    }
    void reloadConfigs(ReloadCompletion) override {}
    void reloadLocationsCategories(ReloadCompletion) override {}
    void reloadLocationsAddress(ReloadCompletion) override {}

private:
    const std::shared_ptr<const parlon::LocationResponse> catalogue_;
};

// The backend as the benchmark needs it: it serves the generated catalogue and fails every other
// call, so the provider stores that catalogue in its file and nothing else reaches the network.
class CatalogueBackend : public parlon::ProviderAccess {
public:
    // Answers on the global pool, as the backend client does.
    template <class T>
    static parlon::RequestId answer(parlon::AccessCompletion<T> completion, parlon::NetworkEngineTypes::Result<T> result) {
        platform::DispatchQueue::global()->async([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion) completion(std::move(result));
        });
        return parlon::RequestId::next();
    }
    template <class T>
    static parlon::RequestId refuse(parlon::AccessCompletion<T> completion) {
        return answer(std::move(completion),
                      parlon::NetworkEngineTypes::Result<T>(std::unexpected(std::vector<platform::Error>{platform::Error("Bench", 1, "no backend")})));
    }
    std::shared_ptr<parlon::EventsMonitor> eventsMonitor() const override { return nullptr; }
    parlon::RequestId fetchLocationsCategories(parlon::AccessCompletion<std::shared_ptr<const parlon::LocationResponse>> c) override {
        return answer(std::move(c), parlon::NetworkEngineTypes::Result<std::shared_ptr<const parlon::LocationResponse>>(
                                        generatedCatalogue()));
    }
    parlon::RequestId fetchLocations(parlon::AccessCompletion<std::vector<parlon::Location>> c) override { return refuse(std::move(c)); }
    parlon::RequestId locationsLastChange(parlon::AccessCompletion<parlon::LocationTimestamp> c) override { return refuse(std::move(c)); }
    parlon::RequestId fetchLocationsAddress(parlon::AccessCompletion<std::vector<parlon::LocationAddress>> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId fetchOptimalLocation(parlon::AccessCompletion<parlon::Region> c) override { return refuse(std::move(c)); }
    parlon::RequestId obtainVPNServer(const std::string&, const std::string&, int, parlon::AccessCompletion<parlon::VPNServer> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId obtainConfigs(const std::vector<parlon::ServerConfigType>&, parlon::AccessCompletion<parlon::ConfigsResponse> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId obtainProxyServer(const std::string&, const std::string&, int, parlon::AccessCompletion<parlon::ProxyServer> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId obtainWireGuardServer(const std::string&, const std::string&, int, const std::string&,
                                            parlon::AccessCompletion<parlon::VPNServer> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId credential(parlon::AccessCompletion<parlon::Credential> c) override { return refuse(std::move(c)); }
    parlon::RequestId obtainDNSGuardDomains(parlon::AccessCompletion<parlon::DNSGuard> c) override { return refuse(std::move(c)); }
    parlon::RequestId defaults(parlon::AccessCompletion<parlon::DefaultValues> c) override { return refuse(std::move(c)); }
    parlon::RequestId account(parlon::AccessCompletion<parlon::Account> c) override { return refuse(std::move(c)); }
    parlon::RequestId version(parlon::AccessCompletion<parlon::AppVersion> c) override { return refuse(std::move(c)); }
    void cancel(parlon::RequestId) override {}
};

class NoFavorites : public placora::FavoriteLocationsManagement {
public:
    void markRegions(bool, const std::vector<std::string>&) override {}
    bool isFavoriteRegion(const std::string&) override { return false; }
};

void bareParse(benchmark::State& state) {
    const auto& bytes = catalogueBytes();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(bytes.begin(), bytes.end()));
}
BENCHMARK(bareParse)->Unit(benchmark::kMillisecond);

void strictDecode(benchmark::State& state) {
    const auto& bytes = catalogueBytes();
    for (auto _ : state) {
        auto decoded = platform::json::decode<std::shared_ptr<const parlon::LocationResponse>>(bytes);
        if (!decoded) state.SkipWithError("the catalogue does not decode");
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(strictDecode)->Unit(benchmark::kMillisecond);

void provideData(benchmark::State& state) {
    placora::ProvidedLocationsForest forest(std::make_shared<InMemoryProvider>(generatedCatalogue()));
    for (auto _ : state) benchmark::DoNotOptimize(forest.provideData());
}
BENCHMARK(provideData)->Unit(benchmark::kMillisecond);

// 100 look-ups by identifier and 100 by region code, spread over the catalogue.
void lookups(benchmark::State& state) {
    const auto catalogue = generatedCatalogue();
    auto placora = placora::Placora::create(
        {std::make_shared<InMemoryProvider>(catalogue), std::make_shared<CatalogueBackend>(), std::make_shared<NoFavorites>()});
    std::vector<const parlon::Region*> probes;
    for (int index = 0; index < kLookups; ++index) {
        probes.push_back(&catalogue->regions()[index * catalogue->regions().size() / kLookups]);
    }
    for (auto _ : state) {
        for (const auto* probe : probes) {
            benchmark::DoNotOptimize(placora->region(probe->id));
            benchmark::DoNotOptimize(placora->identifier(probe->region));
        }
    }
    placora->invalidate();
}
BENCHMARK(lookups)->Unit(benchmark::kMillisecond);

// One look-up by identifier through the real provider. The provider keeps the catalogue from its
// first read of the enciphered file (read, deciphered, decoded) until a reload, so after the first
// iteration this times the look-up against that kept catalogue and its scan. The provider's files live in a private data folder, removed at the
// end; the catalogue reaches the file through the provider's own reload.
void regionThroughProvider(benchmark::State& state) {
    const auto backend = std::make_shared<CatalogueBackend>();
    const auto provider = gorvath::GorvathProvider::configured(
        backend, gorvath::Referrer::tavrin, bedrune::KeychainManager::with([](bedrune::KeychainSettings& settings) {
            settings.setService("com.tavrin.bench.locations");
            settings.setSynchronizable(false);
            settings.setAccessibility(bedrune::Accessibility::unlocked(false));
        }));
    std::promise<bool> stored;
    provider->reloadLocationsCategories([&stored](bool succeeded) { stored.set_value(succeeded); });
    if (!stored.get_future().get()) {
        state.SkipWithError("the provider did not store the catalogue");
        return;
    }
    auto placora = placora::Placora::create({std::make_shared<placora::GorvathLocationsProvider>(provider), backend,
                                             std::make_shared<NoFavorites>()});
    // The last region: the scan walks the whole catalogue.
    const std::string identifier = generatedCatalogue()->regions().back().id;
    for (auto _ : state) {
        auto region = placora->region(identifier);
        if (!region) state.SkipWithError("the region is not in the provider's catalogue");
        benchmark::DoNotOptimize(region);
    }
    placora->invalidate();
}
BENCHMARK(regionThroughProvider)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration, for the ratio printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                milliseconds[run.run_name.function_name] = run.real_accumulated_time * 1e3 / run.iterations;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("catalogue: %d regions, %zu bytes of JSON\n", kGroups * kCountriesPerGroup * kRegionsPerCountry,
                catalogueBytes().size());
    // The provider keeps its files under the data home: a private one, removed at the end.
    char folder[] = "/tmp/locations-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    setenv("XDG_DATA_HOME", folder, 1);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const auto& times = reporter.milliseconds;
    if (times.count("bareParse") != 0 && times.count("strictDecode") != 0) {
        const double ratio = times.at("strictDecode") / times.at("bareParse");
        std::printf("bare parse %.3f ms, strict decode %.3f ms, ratio %.2f (bar: at most %.0f) %s\n",
                    times.at("bareParse"), times.at("strictDecode"), ratio, kDecodeRatioBar,
                    ratio <= kDecodeRatioBar ? "met" : "NOT met");
    }
    if (times.count("regionThroughProvider") != 0) {
        std::printf("one region(forIdentifier:) through the real provider (kept catalogue, scan): %.3f ms\n",
                    times.at("regionThroughProvider"));
    }
    benchmark::Shutdown();
    return 0;
}
