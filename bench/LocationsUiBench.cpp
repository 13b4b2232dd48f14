// The locations list over the generated 5,000-region catalogue, countries at the top as the list
// reads them: its first opening in the process up to a painted frame, no flag loaded before (the
// pane built, as the drawer builds it when it first shows it, over a view model set up beforehand,
// as at sign-in); a view model's setup() (once just after, then with the flags of the shown rows
// loaded); and, in a 340 x 575
// pane, a search keystroke matching a tenth of the regions, one matching nothing, clearing the search and a
// country star while favourites are shown, each up to one frame painted at 2x. The pane is the list's own,
// loaded as the program loads it: its outline, row views and delegate over the controller. Medians are
// printed against their bars at the end.
//
//   locations_ui_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "LocationCatalogue.h"
#include "TimedSamples.h"
#include "WidgetBenchmarkMain.h"
#include "facetta/ControllerWidget.h"
#include "facetta/CountryRowItem.h"
#include "facetta/HiddenArrowOutlineView.h"
#include "facetta/LocationsOutlineModel.h"
#include "facetta/LocationsViewController.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/LocationsWidget.h"
#include "facetta/SectionRowItem.h"
#include "placora/FavoriteLocationsManagement.h"
#include "placora/Placora.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using tavrin_bench::median;
using tavrin_bench::samples;
using tavrin_bench::timed;
using namespace facetta;

constexpr double kSetupBarMs = 50;
constexpr double kFrameBarMs = 16;
// Region codes end in their number below 50: the ones with a 7 are 7, 17, 27, 37 and 47 of every
// country, and no other phrase holds a digit.
constexpr const char* kTenthPhrase = "7";
constexpr const char* kNoMatchPhrase = "no such place";
// The favourite that keeps the favourites section shown.
const std::string kStandingFavorite = "g0.AD.0";

class MemoryFavorites : public placora::FavoriteLocationsManagement {
public:
    void markRegions(bool asFavorite, const std::vector<std::string>& identifiers) override {
        std::lock_guard lock(mutex_);
        for (const auto& identifier : identifiers) {
            if (asFavorite) {
                marked_.insert(identifier);
            } else {
                marked_.erase(identifier);
            }
        }
    }
    bool isFavoriteRegion(const std::string& identifier) override {
        std::lock_guard lock(mutex_);
        return marked_.contains(identifier);
    }

private:
    std::mutex mutex_;
    std::set<std::string> marked_;
};

std::shared_ptr<placora::Placora> makePlacora(const std::vector<std::string>& favorites = {}) {
    auto favoritesStore = std::make_shared<MemoryFavorites>();
    favoritesStore->markRegions(true, favorites);
    return placora::Placora::create(
        {std::make_shared<tavrin_bench::InMemoryProvider>(
             tavrin_bench::generatedCatalogue(tavrin_bench::CatalogueForest::countriesAtTop)),
         std::make_shared<tavrin_bench::CatalogueBackend>(), std::move(favoritesStore)});
}

std::shared_ptr<LocationsViewModel> makeViewModel(const std::shared_ptr<placora::Placora>& placora) {
    return LocationsViewModel::create(placora, std::weak_ptr<settora::Settora>(),
                                      std::weak_ptr<UIAnalitycsManagement>());
}

// Both setups: a view model made, then its setup() timed.
void setUp(benchmark::State& state, const std::string& name) {
    const auto placora = makePlacora();
    for (auto _ : state) {
        auto viewModel = makeViewModel(placora);
        timed(state, name, [&] { viewModel->setup(); });
        const auto& countries = viewModel->allSection()->countries();
        if (countries.empty() || !countries.front()->icon()) {
            state.SkipWithError("no flags: the interface library's bundle was not found");
            break;
        }
        state.PauseTiming();
        viewModel.reset();
        testbed_desktop::drainUi();
        state.ResumeTiming();
    }
    placora->invalidate();
}

// The locations pane as the program has it: its controller handed the view model at sign-in, which
// sets it up; its view (widget, outline, row views and delegate) built when the drawer first shows
// it, in a window of the drawer's size.
class Pane {
public:
    explicit Pane(const std::vector<std::string>& favorites) : placora_(makePlacora(favorites)) {
        controller_->setLocationsViewModel(makeViewModel(placora_));
        testbed_desktop::drainUi();  // the view model's notices come through the main queue
    }
    ~Pane() {
        view_.reset();
        placora_->invalidate();
    }

    // The opening: the pane built, about to appear, shown and painted.
    void open() {
        view_ = facetta::loadView(controller_);
        widget_ = dynamic_cast<LocationsWidget*>(view_.get());
        if (widget_ == nullptr) {
            std::fprintf(stderr, "the locations controller did not load its pane\n");
            std::exit(1);
        }
        view_->resize(340, 575);
        controller_->viewWillAppear();
        view_->show();
        testbed_desktop::drainUi();
        frame();
    }

    void search(const std::string& phrase) {
        controller_->searchPhraseDidChange(phrase);
        testbed_desktop::drainUi();  // the view model's notice comes through the main queue
        frame();
    }
    void star(const std::shared_ptr<LocationRowItem>& item, bool mark) {
        viewModel()->toggleFavorite(item, mark, *widget_->model());
        testbed_desktop::drainUi();
        frame();
    }
    const std::shared_ptr<LocationsViewModel>& viewModel() const { return controller_->locationsViewModel(); }
    // The rows the outline shows, expanded ones' children included; none while it is hidden.
    int shownRows(const QModelIndex& parent = QModelIndex()) const {
        const auto& outline = widget_->outlineView();
        if (!outline.isVisible()) return 0;
        const auto* model = widget_->model();
        int rows = 0;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const auto index = model->index(row, 0, parent);
            rows += 1 + (outline.isExpanded(index) ? shownRows(index) : 0);
        }
        return rows;
    }

private:
    // One frame of the pane at 2x, as a screen of that density shows it.
    void frame() {
        frame_.fill(Qt::transparent);
        QPainter painter(&frame_);
        view_->render(&painter);
    }

    std::shared_ptr<placora::Placora> placora_;
    std::shared_ptr<LocationsViewController> controller_ = LocationsViewController::create();
    std::unique_ptr<QWidget> view_;
    LocationsWidget* widget_ = nullptr;
    // Filled once when made, as a shown window's backing store is before any pane opens in it: a
    // timed frame pays for its painting, not for the first touch of the image's pages.
    QImage frame_ = [] {
        QImage image(680, 1150, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        return image;
    }();
};

std::shared_ptr<Pane> openPane(const std::vector<std::string>& favorites = {}) {
    auto pane = std::make_shared<Pane>(favorites);
    pane->open();
    return pane;
}

// The search field's text goes from `before` (untimed) to `after` (timed).
void searchStep(benchmark::State& state, const std::string& name, const std::string& before,
                const std::string& after) {
    const auto pane = openPane();
    for (auto _ : state) {
        state.PauseTiming();
        pane->search(before);
        state.ResumeTiming();
        timed(state, name, [&] { pane->search(after); });
    }
    state.counters["rows"] = pane->shownRows();
}

// Closes a pane and lets the loop forget it, outside the timed steps.
void closeUntimed(benchmark::State& state, std::shared_ptr<Pane>& pane) {
    state.PauseTiming();
    pane.reset();
    testbed_desktop::drainUi();
    state.ResumeTiming();
}

// The list's first opening in the process, up to its first frame painted: the pane built over the
// view model set up at sign-in, its outline filled, shown and painted, no flag loaded before.
void BM_FirstOpeningColdFlags(benchmark::State& state) {
    for (auto _ : state) {
        auto pane = std::make_shared<Pane>(std::vector<std::string>{});  // signed in: the view model set up
        timed(state, "first opening to a frame, cold flags", [&] { pane->open(); });
        closeUntimed(state, pane);
    }
}
// Runs first and once: nothing is loaded before it.
BENCHMARK(BM_FirstOpeningColdFlags)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SetupColdFlags(benchmark::State& state) { setUp(state, "setup, cold flags"); }
// Runs once, after the first opening: setup() loads no flag of its own.
BENCHMARK(BM_SetupColdFlags)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SetupWarmFlags(benchmark::State& state) { setUp(state, "setup, warm flags"); }
BENCHMARK(BM_SetupWarmFlags)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchMatchingATenth(benchmark::State& state) {
    searchStep(state, "search matching a tenth", "", kTenthPhrase);
}
BENCHMARK(BM_SearchMatchingATenth)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first search of a list just opened: the regions' phrases are folded for it.
void BM_FirstSearchMatchingATenth(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = openPane();
        state.ResumeTiming();
        timed(state, "first search matching a tenth", [&] { pane->search(kTenthPhrase); });
        closeUntimed(state, pane);
    }
}
BENCHMARK(BM_FirstSearchMatchingATenth)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchMatchingNothing(benchmark::State& state) {
    searchStep(state, "search matching nothing", "", kNoMatchPhrase);
}
BENCHMARK(BM_SearchMatchingNothing)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchCleared(benchmark::State& state) { searchStep(state, "search cleared", kTenthPhrase, ""); }
BENCHMARK(BM_SearchCleared)->UseManualTime()->Unit(benchmark::kMillisecond);

// A country of all locations starred (timed) and unstarred again (untimed), with another
// favourite keeping the favourites section shown throughout.
void BM_CountryStarWithFavoritesShown(benchmark::State& state) {
    const auto pane = openPane({kStandingFavorite});
    const auto& viewModel = pane->viewModel();
    const auto& countries = viewModel->allSection()->countries();
    const std::shared_ptr<LocationRowItem> country = countries[countries.size() / 2];
    if (viewModel->sections().size() != 2) state.SkipWithError("the favourites section is not shown");
    for (auto _ : state) {
        timed(state, "country star, favourites shown", [&] { pane->star(country, true); });
        state.PauseTiming();
        pane->star(country, false);
        state.ResumeTiming();
    }
    pane->star(country, true);
    state.counters["rows"] = pane->shownRows();
}
BENCHMARK(BM_CountryStarWithFavoritesShown)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    runWidgetBenchmarks(argc, argv);

    const std::map<std::string, double> bars = {{"first opening to a frame, cold flags", kSetupBarMs},
                                                {"setup, warm flags", kSetupBarMs},
                                                {"search matching a tenth", kFrameBarMs},
                                                {"first search matching a tenth", kFrameBarMs},
                                                {"search matching nothing", kFrameBarMs},
                                                {"search cleared", kFrameBarMs},
                                                {"country star, favourites shown", kFrameBarMs}};
    std::printf("\nmedians over %d regions:\n", tavrin_bench::kCatalogueGroups *
                                                    tavrin_bench::kCatalogueCountriesPerGroup *
                                                    tavrin_bench::kCatalogueRegionsPerCountry);
    for (const auto& [name, values] : samples()) {
        if (values.empty()) continue;
        const double value = median(values);
        const auto bar = bars.find(name);
        if (bar == bars.end()) {
            std::printf("  %-34s %8.2f ms (%zu samples)\n", name.c_str(), value, values.size());
        } else {
            std::printf("  %-34s %8.2f ms (%zu samples), bar %.0f ms: %s\n", name.c_str(), value,
                        values.size(), bar->second, value < bar->second ? "met" : "NOT met");
        }
    }
    return 0;
}
