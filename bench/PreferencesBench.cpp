// The preferences' two costly clicks, on a catalogue of 5,000 regions and of 300, with the flags
// already read: the autoconnect location entries (a walk over the locations tree, every flag
// resized for the pop-up), and choosing the proxy while a double-VPN location is selected (its exit
// looked up over the whole tree, the last region). Only the call is timed; the settings' notices it
// causes run untimed between calls.
//
//   preferences_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "WidgetBenchmarkMain.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/RegionRowItem.h"
#include "facetta/PreferencesViewModel.h"
#include "parlon/LocationResponse.h"
#include "placora/Placora.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "settora/Settora.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using tessary::ConnectionProtocol;

constexpr std::string_view kDoubleVPNCode = "A1";

// Country codes that have a flag in the interface's bundle, so that every region shows one.
std::vector<std::string> flaggedCountryCodes() {
    std::vector<std::string> codes;
    const auto flags = *facetta::frameworkBundle()->resourcePath() / "flags";
    for (const auto& entry : std::filesystem::directory_iterator(flags)) {
        const auto code = entry.path().stem().string();
        if (entry.path().extension() == ".png" && code.size() == 2 && code != kDoubleVPNCode)
            codes.push_back(code);
    }
    std::ranges::sort(codes);
    return codes;
}

struct Catalogue {
    std::shared_ptr<const parlon::LocationResponse> response;
    std::string doubleRegion;  // leaves through `exit`
    std::string exit;          // the last region of the tree
};

// Names that sort in the order they are made, so that the last region made is the tree's last.
std::string numbered(std::string_view prefix, int number) {
    std::string digits = std::to_string(number);
    digits.insert(0, 5 - std::min<std::size_t>(5, digits.size()), '0');
    return std::string(prefix) + digits;
}

// `regions` in all: countries of `perCountry` regions, and a double-VPN country of the rest (about
// one in a hundred), each going through the first region and out at the last.
Catalogue generatedCatalogue(int regions, int perCountry) {
    const auto codes = flaggedCountryCodes();
    const int countryCount = (regions - std::max(1, regions / 100)) / perCountry;
    const int doubles = regions - countryCount * perCountry;
    std::vector<parlon::Country> countries;
    std::vector<parlon::Region> list;
    std::vector<parlon::Relation> forest;
    for (int index = 0; index < countryCount; ++index) {
        const std::string& code = codes.at(static_cast<std::size_t>(index) % codes.size());
        const std::string countryId = "c." + std::to_string(index);
        countries.push_back(
            {.name = numbered("Land ", index), .code = code, .id = countryId, .phrases = {code}});
        parlon::Relation node{parlon::NodeType::country, countryId, {}};
        for (int region = 0; region < perCountry; ++region) {
            const std::string id = countryId + "." + std::to_string(region);
            list.push_back({.name = numbered("City ", region),
                            .region = code + "-" + std::to_string(region),
                            .countryCode = code,
                            .id = id,
                            .phrases = {"city"},
                            .type = 0,
                            .via = "",
                            .target = ""});
            node.items.push_back({parlon::NodeType::region, id, {}});
        }
        forest.push_back(std::move(node));
    }
    const std::string through = list.front().id;
    const std::string exit = list.back().id;
    countries.push_back(
        {.name = "Double VPN", .code = std::string(kDoubleVPNCode), .id = "c.double", .phrases = {}});
    parlon::Relation doubleNode{parlon::NodeType::country, "c.double", {}};
    for (int region = 0; region < doubles; ++region) {
        const std::string id = "c.double." + std::to_string(region);
        list.push_back({.name = "Double " + std::to_string(region),
                        .region = "a1-" + std::to_string(region),
                        .countryCode = std::string(kDoubleVPNCode),
                        .id = id,
                        .phrases = {"double"},
                        .type = 0,
                        .via = through,
                        .target = exit});
        doubleNode.items.push_back({parlon::NodeType::region, id, {}});
    }
    forest.insert(forest.begin(), std::move(doubleNode));
    return {parlon::LocationResponse::create({}, std::move(countries), std::move(list), std::move(forest)),
            "c.double.0", exit};
}

// The preferences view model over the catalogue, its locations tree built and its flags read.
struct Scene {
    Scene(int regions, int perCountry) : catalogue(generatedCatalogue(regions, perCountry)) {
        platform::UserDefaults::resetForTesting();
        provider->setCatalogue(catalogue.response);
        placora =
            placora::Placora::create({provider, std::make_shared<placora::testing::FakeLocationAccess>(),
                                      std::make_shared<placora::testing::NoFavorites>()});
        settora = settora::Settora::configured(
            [](settora::Settora::Context& context) { context.identifier = "user"; });
        settora->setConnectionProtocolString("udp");
        viewModel = facetta::PreferencesViewModel::create(
            settora, facetta::LocationsViewModel::create(placora, settora, {}), {}, {});
        ready = testbed_desktop::waitForUi(
            [&] {
                return viewModel->locationsViewModel()->allRegions().size() >=
                       static_cast<std::size_t>(regions);
            },
            std::chrono::seconds(60));
    }
    ~Scene() {
        viewModel.reset();
        placora.reset();
        std::weak_ptr<settora::Settora> saving = settora;
        settora.reset();
        testbed_desktop::waitForUi([&] { return saving.expired(); });
        testbed_desktop::drainUi();
        platform::UserDefaults::resetForTesting();
    }

    testbed::ScopedHome home;
    Catalogue catalogue;
    std::shared_ptr<placora::testing::FakeLocationsProvider> provider =
        std::make_shared<placora::testing::FakeLocationsProvider>();
    std::shared_ptr<placora::Placora> placora;
    std::shared_ptr<settora::Settora> settora;
    std::shared_ptr<facetta::PreferencesViewModel> viewModel;
    bool ready = false;
};

void BM_AutoconnectLocationEntries(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene.ready) return state.SkipWithError("the locations tree was not built");
    std::size_t entries = 0;
    for (auto _ : state) {
        auto items = scene.viewModel->prepareLocationsItems();
        entries = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_AutoconnectLocationEntries)->Args({5000, 50})->Args({300, 10})->Unit(benchmark::kMillisecond);

void BM_ProxyChoiceOffDoubleVPN(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene.ready) return state.SkipWithError("the locations tree was not built");
    for (auto _ : state) {
        state.PauseTiming();
        scene.settora->update([&](settora::Settora& s) {
            s.setConnectionProtocolString("udp");
            s.setShouldUseOptimalLocation(false);
            s.setCurrentLocation(scene.catalogue.doubleRegion);
        });
        testbed_desktop::drainUi();
        state.ResumeTiming();
        scene.viewModel->setConnectionProtocol(ConnectionProtocol::sws);
        state.PauseTiming();
        const bool moved = scene.settora->currentLocation() == scene.catalogue.exit;
        testbed_desktop::drainUi();
        state.ResumeTiming();
        if (!moved) {
            state.SkipWithError("the proxy did not move the location to the double VPN's exit");
            break;
        }
    }
}
BENCHMARK(BM_ProxyChoiceOffDoubleVPN)->Args({5000, 50})->Args({300, 10})->Unit(benchmark::kMillisecond);

// One location by identifier, as the main screen and these entries ask for the chosen one: the
// double-VPN region, its country and the regions it goes through.
void BM_LocationByIdentifier(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene.ready) return state.SkipWithError("the locations tree was not built");
    const auto& locations = *scene.viewModel->locationsViewModel();
    for (auto _ : state) {
        auto region = locations.provideLocation(scene.catalogue.doubleRegion);
        if (!region || !region->alwaysUseCustomIcon()) {
            state.SkipWithError("the double-VPN region was not found");
            break;
        }
        benchmark::DoNotOptimize(region);
    }
}
BENCHMARK(BM_LocationByIdentifier)->Args({5000, 50})->Args({300, 10})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    runWidgetBenchmarks(argc, argv);
    return 0;
}
