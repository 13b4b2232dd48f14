// The location list: a generated catalogue of 5,000 regions held as JSON bytes, parsed bare and
// decoded strictly, turned into the forest the locations list reads, and looked up by
// identifier and by region code through the locations module.
//
//   locations_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parlon/LocationAccess.h"
#include "parlon/LocationResponse.h"
#include "placora/FavoriteLocationsManagement.h"
#include "placora/LocationsProvider.h"
#include "placora/Placora.h"
#include "placora/ProvidedLocationsForest.h"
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

// The module needs a backend client; the benchmark asks it nothing, and every call fails.
class NoBackend : public parlon::LocationAccess {
public:
    template <class T>
    static parlon::RequestId refuse(parlon::AccessCompletion<T> completion) {
        if (completion) completion(std::unexpected(std::vector<platform::Error>{platform::Error("Bench", 1, "no backend")}));
        return parlon::RequestId::next();
    }
    parlon::RequestId fetchLocations(parlon::AccessCompletion<std::vector<parlon::Location>> c) override { return refuse(std::move(c)); }
    parlon::RequestId fetchLocationsCategories(parlon::AccessCompletion<std::shared_ptr<const parlon::LocationResponse>> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId locationsLastChange(parlon::AccessCompletion<parlon::LocationTimestamp> c) override { return refuse(std::move(c)); }
    parlon::RequestId fetchLocationsAddress(parlon::AccessCompletion<std::vector<parlon::LocationAddress>> c) override {
        return refuse(std::move(c));
    }
    parlon::RequestId fetchOptimalLocation(parlon::AccessCompletion<parlon::Region> c) override { return refuse(std::move(c)); }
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
        {std::make_shared<InMemoryProvider>(catalogue), std::make_shared<NoBackend>(), std::make_shared<NoFavorites>()});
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
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& times = reporter.milliseconds;
    if (times.count("bareParse") != 0 && times.count("strictDecode") != 0) {
        const double ratio = times.at("strictDecode") / times.at("bareParse");
        std::printf("bare parse %.3f ms, strict decode %.3f ms, ratio %.2f (bar: at most %.0f) %s\n",
                    times.at("bareParse"), times.at("strictDecode"), ratio, kDecodeRatioBar,
                    ratio <= kDecodeRatioBar ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return 0;
}
