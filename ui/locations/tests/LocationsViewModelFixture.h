/*
 * Turns what a view model tells its observers and its outline into plain strings, so that a test
 * can compare a whole sequence of calls with an expected list. The test class builds the view
 * model over the modules of its protected base, registers one recording observer on the main
 * queue, and collects the notices by draining the main loop. Tests that change the favourites or
 * the protocol before setup do so before calling started(), while make() alone gives the state
 * before setup.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "facetta/CountryRowItem.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/OutlineUpdater.h"
#include "facetta/SectionRowItem.h"
#include "facetta_testing/LocationFixtures.h"
#include "facetta_testing/LocationModules.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"

namespace facetta_locations_test {

using namespace facetta;
using Fixtures = facetta_testing::LocationFixtures;
using Strings = std::vector<std::string>;

inline std::string label(const std::shared_ptr<LocationRowItem>& parent) {
    return parent ? parent->name() : "top";
}

// A set iterates in ascending order, so the text does not depend on the order of insertion: {2, 0}
// gives "0,2,", trailing comma included.
inline std::string rows(const std::set<std::size_t>& indexes) {
    std::string text;
    for (const auto index : indexes) text += std::to_string(index) + ",";
    return text;
}

class RecordingObserver : public LocationsViewModelReloadDataObserver,
                          public LocationsViewModelUpdateLocationsObserver {
public:
    // The three callbacks append to one list, which keeps the order between different kinds of
    // notice.
    void locationsViewModelDidReloadData(LocationsViewModel&) override { notices.push_back("reload"); }
    void locationsViewModel(LocationsViewModel&, std::size_t index,
                            const std::shared_ptr<LocationRowItem>& parent) override {
        notices.push_back("item " + std::to_string(index) + " in " + label(parent));
    }
    void locationsViewModelDidUpdateLocations(LocationsViewModel&) override { notices.push_back("update"); }
    Strings notices;
};

// The outline a star changes, as calls; its top level is what the view model showed before.
class RecordingOutline : public OutlineUpdater {
public:
    explicit RecordingOutline(std::size_t topLevelRows) : topLevelRows_(topLevelRows) {}
    // Stays at the count given at construction; insertRows and removeRows do not adjust it.
    std::size_t numberOfTopLevelRows() const override { return topLevelRows_; }
    void beginUpdates() override { calls.push_back("begin"); }
    void endUpdates() override { calls.push_back("end"); }
    void insertRows(const std::set<std::size_t>& indexes,
                    const std::shared_ptr<LocationRowItem>& parent) override {
        calls.push_back("insert " + rows(indexes) + " in " + label(parent));
    }
    void removeRows(const std::set<std::size_t>& indexes,
                    const std::shared_ptr<LocationRowItem>& parent) override {
        calls.push_back("remove " + rows(indexes) + " in " + label(parent));
    }
    void reloadData() override { calls.push_back("reload"); }
    void expandItem(const std::shared_ptr<LocationRowItem>& item, bool expandChildren) override {
        calls.push_back("expand " + label(item) + (expandChildren ? " with children" : ""));
    }
    Strings calls;

private:
    std::size_t topLevelRows_;
};

class LocationsViewModelTest : public ::testing::Test, protected facetta_testing::LocationModules {
protected:
    // Releases the fixture's reference while the observer, the analytics and the modules of the
    // base class still exist.
    ~LocationsViewModelTest() override { viewModel.reset(); }

    // Reads placora, settora and analytics at the time of the call, so a test that replaces one of
    // them must do it first. Each call replaces the previous view model but registers the same
    // observer again.
    std::shared_ptr<LocationsViewModel> make() {
        viewModel = LocationsViewModel::create(placora, settora, analytics);
        viewModel->addObserver(observer, platform::DispatchQueue::main());
        return viewModel;
    }
    std::shared_ptr<LocationsViewModel> started() {
        make()->setup();
        // The drain has to come before the clear: setup queues a reload notice, which would
        // otherwise turn up among the notices of the test.
        platform::MainLoop::drain();
        observer->notices.clear();
        return viewModel;
    }
    Strings drainedNotices() {
        platform::MainLoop::drain();
        // Taking the list leaves it empty, so two calls in a row never report the same notice
        // twice.
        return std::exchange(observer->notices, {});
    }
    // Polls until the store has at least this many markings, counted from the creation of the
    // store, so a test's own markRegions calls count too.
    bool markingsLanded(std::size_t count) {
        return testbed::waitFor([&] { return favorites->markings().size() >= count; });
    }
    static std::shared_ptr<CountryRowItem> country(const std::shared_ptr<SectionRowItem>& section,
                                                   std::string_view identifier) {
        for (const auto& each : section->countries()) {
            if (each->identifier() == identifier) return each;
        }
        return nullptr;
    }
    static Strings namesOf(const auto& items) {
        Strings names;
        for (const auto& item : items) names.push_back(item->name());
        return names;
    }
    static Strings regionNames(const std::shared_ptr<CountryRowItem>& country) {
        // "none" tells a missing country from one without regions, which gives an empty list.
        return country ? namesOf(country->regions()) : Strings{"none"};
    }

    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    std::shared_ptr<LocationsViewModel> viewModel;
};

}  // namespace facetta_locations_test
