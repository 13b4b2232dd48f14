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
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "LocationCatalogue.h"
#include "bedrune/KeychainManager.h"
#include "gorvath/GorvathProvider.h"
#include "parlon/LocationAccess.h"
#include "parlon/LocationResponse.h"
#include "parlon/ProviderAccess.h"
#include "placora/FavoriteLocationsManagement.h"
#include "placora/GorvathLocationsProvider.h"
#include "placora/LocationsProvider.h"
#include "placora/Placora.h"
#include "placora/ProvidedLocationsForest.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/json/Json.h"

namespace {

using tavrin_bench::CatalogueBackend;
using tavrin_bench::generatedCatalogue;
using tavrin_bench::InMemoryProvider;

constexpr int kLookups = 100;
// The strict decode may cost at most this many bare parses.
constexpr double kDecodeRatioBar = 2.0;
// The decode, the forest and its look-ups together aim at this many bare parses.
constexpr double kWholeRatioAim = 1.25;

const std::vector<std::uint8_t>& catalogueBytes() {
    static const auto bytes = platform::json::encode(*generatedCatalogue()).value();
    return bytes;
}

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
    auto placora =
        placora::Placora::create({std::make_shared<InMemoryProvider>(catalogue),
                                  std::make_shared<CatalogueBackend>(), std::make_shared<NoFavorites>()});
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
// iteration this times the look-up against that kept catalogue and its scan. The provider's files live in a
// private data folder, removed at the end; the catalogue reaches the file through the provider's own reload.
void regionThroughProvider(benchmark::State& state) {
    const auto backend = std::make_shared<CatalogueBackend>();
    const auto provider = gorvath::GorvathProvider::configured(
        backend, gorvath::Referrer::tavrin,
        bedrune::KeychainManager::with([](bedrune::KeychainSettings& settings) {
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
    auto placora = placora::Placora::create({std::make_shared<placora::GorvathLocationsProvider>(provider),
                                             backend, std::make_shared<NoFavorites>()});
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
    std::printf("catalogue: %d regions, %zu bytes of JSON\n",
                tavrin_bench::kCatalogueGroups * tavrin_bench::kCatalogueCountriesPerGroup *
                    tavrin_bench::kCatalogueRegionsPerCountry,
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
    if (times.count("bareParse") != 0 && times.count("strictDecode") != 0 &&
        times.count("provideData") != 0 && times.count("lookups") != 0) {
        // What opening the list takes after the download: the decode, the forest and its look-ups.
        const double whole = times.at("strictDecode") + times.at("provideData") + times.at("lookups");
        const double ratio = whole / times.at("bareParse");
        std::printf(
            "decode, forest and look-ups %.3f ms, ratio to the bare parse %.2f (aim: at most %.2f) %s\n",
            whole, ratio, kWholeRatioAim, ratio <= kWholeRatioAim ? "met" : "NOT met");
    }
    if (times.count("regionThroughProvider") != 0) {
        std::printf("one region(forIdentifier:) through the real provider (kept catalogue, scan): %.3f ms\n",
                    times.at("regionThroughProvider"));
    }
    benchmark::Shutdown();
    return 0;
}
