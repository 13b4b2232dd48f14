#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LocationsViewModelFixture.h"
#include "facetta/LocationsOutlineModel.h"
#include "facetta/LocationsView.h"
#include "facetta/LocationsViewController.h"
#include "testbed/LogCapture.h"

namespace facetta_locations_test {
namespace {

std::vector<std::string>& qtWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings().push_back(message.toStdString());
}

// Reloads reach the model as the widget would pass them on; nothing else is shown.
class ReloadingView : public LocationsView {
public:
    void reloadData() override {
        if (model) model->reloadData();
    }
    // As the list widget does: the row goes and comes back with the children it has now (a
    // double-VPN country gains or loses its regions as it is enabled or not).
    void reloadRow(std::size_t index, const std::shared_ptr<LocationRowItem>& parent) override {
        if (!model) return;
        model->beginUpdates();
        model->removeRows({index}, parent);
        model->insertRows({index}, parent);
        model->endUpdates();
    }
    void expandItem(const std::shared_ptr<LocationRowItem>&, bool) override {}
    void collapseItem(const std::shared_ptr<LocationRowItem>&, bool) override {}
    bool isItemExpanded(const std::shared_ptr<LocationRowItem>&) const override { return false; }
    void deselectAll() override {}
    bool turnCountryArrow(const std::shared_ptr<LocationRowItem>&, bool) override { return true; }
    void showProcessing(bool) override {}
    void setSearchEnabled(bool) override {}
    void showNoMatches(bool) override {}
    void setSearchPlaceholder(const std::string&) override {}
    void setSeparatorHidden(bool) override {}
    double scrollOffset() const override { return 0; }

    LocationsOutlineModel* model = nullptr;
};

class LocationsOutlineModelTest : public LocationsViewModelTest {
protected:
    LocationsOutlineModelTest() {
        previousHandler = qInstallMessageHandler(recordWarning);
        qtWarnings().clear();
        controller->setView(view);
        controller->setLoadedView(view);
        controller->setLocationsViewModel(make());
        platform::MainLoop::drain();
        model = std::make_unique<LocationsOutlineModel>(controller);
        view->model = model.get();
        model->setExpandHandler([this](const std::shared_ptr<LocationRowItem>& item, bool children) {
            expansions.push_back(label(item) + (children ? " with children" : ""));
        });
        QObject::connect(model.get(), &QAbstractItemModel::modelReset, [this] { ++resets; });
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~LocationsOutlineModelTest() override {
        tester.reset();
        qInstallMessageHandler(previousHandler);
    }

    // A star as a row view sends it, on the item the model shows.
    void toggle(const std::shared_ptr<LocationRowItem>& item, bool mark) {
        viewModel->toggleFavorite(item, mark, *model);
        platform::MainLoop::drain();
    }
    std::shared_ptr<LocationRowItem> shown(std::string_view identifier) {
        return model->item(model->indexOf(identifier));
    }
    // The row of that identifier under the top-level row at `top` (a section).
    std::shared_ptr<LocationRowItem> under(int top, std::string_view identifier) {
        const auto section = model->index(top, 0);
        for (int row = 0; row < model->rowCount(section); ++row) {
            const auto index = model->index(row, 0, section);
            if (model->item(index)->identifier() == identifier) return model->item(index);
            for (int below = 0; below < model->rowCount(index); ++below) {
                const auto item = model->item(model->index(below, 0, index));
                if (item->identifier() == identifier) return item;
            }
        }
        return nullptr;
    }
    // Every row the model shows below the top level's sections: countries and regions.
    std::vector<std::shared_ptr<LocationRowItem>> starrable() {
        std::vector<std::shared_ptr<LocationRowItem>> items;
        std::vector<QModelIndex> pending{QModelIndex()};
        while (!pending.empty()) {
            const auto parent = pending.back();
            pending.pop_back();
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const auto index = model->index(row, 0, parent);
                pending.push_back(index);
                const auto item = model->item(index);
                if (dynamic_cast<RegionRowItem*>(item.get()) || dynamic_cast<CountryRowItem*>(item.get())) {
                    items.push_back(item);
                }
            }
        }
        return items;
    }
    void expectInStep(const std::string& step) {
        EXPECT_TRUE(model->followsController()) << step;
        EXPECT_TRUE(qtWarnings().empty())
            << step << ": " << (qtWarnings().empty() ? "" : qtWarnings().front());
        qtWarnings().clear();
    }

    std::size_t disagreements() const { return logs.lines("Outline replay disagrees").size(); }

    testbed::LogCapture logs;
    QtMessageHandler previousHandler = nullptr;
    std::shared_ptr<ReloadingView> view = std::make_shared<ReloadingView>();
    std::shared_ptr<LocationsViewController> controller = LocationsViewController::create();
    std::unique_ptr<LocationsOutlineModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    Strings expansions;
    int resets = 0;
};

TEST_F(LocationsOutlineModelTest, StarSequencesReplayWithoutAReset) {
    struct Step {
        std::string name;
        std::function<void()> act;
        bool resets;  // the view model itself reloads the outline
    };
    const std::vector<Step> steps = {
        {"first star", [&] { toggle(shown(Fixtures::paris), true); }, false},
        {"country star", [&] { toggle(shown(Fixtures::spain), true); }, false},
        // France keeps only Lyon in all locations: a leaf country row.
        {"merge into a one-region favourite", [&] { toggle(under(1, Fixtures::france), true); }, false},
        {"unstar of one region", [&] { toggle(under(0, Fixtures::paris), false); }, false},
        {"star while searching",
         [&] {
             controller->searchPhraseDidChange("ber");
             platform::MainLoop::drain();
             toggle(shown(Fixtures::germany), true);
         },
         true},
        {"unstar while searching", [&] { toggle(shown(Fixtures::germany), false); }, true},
        {"double VPN off", [&] { viewModel->setIsDoubleVPNEnabled(false); }, false},
        // The search is cleared with the double-VPN country off: enabling it gives its row
        // children again, which the row reload must bring.
        {"double VPN on",
         [&] {
             controller->searchPhraseDidChange("");
             platform::MainLoop::drain();
             viewModel->setIsDoubleVPNEnabled(true);
             platform::MainLoop::drain();
         },
         true},
        {"last unstars",
         [&] {
             toggle(shown(Fixtures::spain), false);
             toggle(shown(Fixtures::france), false);
         },
         true},
    };
    for (const auto& step : steps) {
        resets = 0;
        SCOPED_TRACE(step.name);
        step.act();
        if (!step.resets) {
            EXPECT_EQ(resets, 0) << step.name;
        }
        expectInStep(step.name);
    }
    EXPECT_EQ(disagreements(), 0u);
    EXPECT_EQ(model->rowCount(), 5);  // the optimal row and the countries again
    EXPECT_FALSE(expansions.empty());
}

TEST_F(LocationsOutlineModelTest, SeededRandomTogglesKeepTheModelInStep) {
    std::mt19937 random(7);
    for (int i = 0; i < 100; ++i) {
        const auto candidates = starrable();
        ASSERT_FALSE(candidates.empty());
        const auto item = candidates[random() % candidates.size()];
        toggle(item, !item->isFavorite());
        expectInStep("toggle " + std::to_string(i) + " of " + item->name());
    }
    EXPECT_EQ(disagreements(), 0u);
}

// A region moved into a one-region country while its own country keeps one reloads both country
// rows; the reloaded rows come back with their regions, and the batch says no more about them.
TEST_F(LocationsOutlineModelTest, ARegionMoveReloadingBothCountriesReplaysWithoutAReset) {
    toggle(shown(Fixtures::doubleE), true);
    expectInStep("one double-VPN region starred");
    resets = 0;
    toggle(under(1, Fixtures::doubleFRDE), true);
    expectInStep("a second one starred");
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(disagreements(), 0u);
    const auto favorite = model->index(0, 0);
    ASSERT_EQ(model->rowCount(favorite), 1);
    EXPECT_EQ(model->rowCount(model->index(0, 0, favorite)), 2) << "the favourite country expands";
    const auto kept = model->indexOf(under(1, Fixtures::doubleVPN).get());
    EXPECT_EQ(model->rowCount(kept), 0) << "the country left with one region is a leaf";

    toggle(under(0, Fixtures::doubleE), false);  // and back: the same move the other way
    expectInStep("one unstarred");
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(disagreements(), 0u);
}

TEST_F(LocationsOutlineModelTest, ABatchThatDisagreesShowsTheControllersTreeAnew) {
    resets = 0;
    model->beginUpdates();
    model->removeRows({42}, nullptr);  // no such row
    model->endUpdates();
    EXPECT_EQ(resets, 1);
    model->beginUpdates();
    model->removeRows({0}, nullptr);  // the controller still shows it
    model->endUpdates();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(disagreements(), 2u);
    expectInStep("after the resets");
}

TEST_F(LocationsOutlineModelTest, RowsAreSelectableAsTheControllerAnswersNow) {
    const auto france = model->indexOf(shown(Fixtures::france).get());
    EXPECT_TRUE(model->flags(france) & Qt::ItemIsSelectable);
    controller->setProcessing(true);
    EXPECT_FALSE(model->flags(france) & Qt::ItemIsSelectable);
    EXPECT_TRUE(model->flags(france) & Qt::ItemIsEnabled);
    controller->setProcessing(false);
    EXPECT_EQ(model->rowCount(france), 2);
    EXPECT_EQ(model->rowCount(model->indexOf(shown(Fixtures::germany).get())), 0);  // a leaf
}

}  // namespace
}  // namespace facetta_locations_test
