#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "facetta/ConnectionQualityRepresentation.h"
#include "facetta/CountryRowItem.h"
#include "facetta/LocationsViewModel.h"
#include "facetta/OutlineUpdater.h"
#include "facetta/SectionRowItem.h"
#include "facetta_testing/LocationFixtures.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "placora/Placora.h"
#include "placora_testing/InMemoryFavorites.h"
#include "placora_testing/PlacoraFakes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "settora/Settora.h"
#include "testbed/ScopedHome.h"
#include "testbed/WaitFor.h"

namespace {

using namespace facetta;
using Fixtures = facetta_testing::LocationFixtures;
using Strings = std::vector<std::string>;

std::string label(const std::shared_ptr<LocationRowItem>& parent) { return parent ? parent->name() : "top"; }

std::string rows(const std::set<std::size_t>& indexes) {
    std::string text;
    for (const auto index : indexes) text += std::to_string(index) + ",";
    return text;
}

class RecordingObserver : public LocationsViewModelReloadDataObserver,
                          public LocationsViewModelUpdateLocationsObserver {
public:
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

class LocationsViewModelTest : public ::testing::Test {
protected:
    LocationsViewModelTest() {
        platform::UserDefaults::resetForTesting();
        provider->setCatalogue(Fixtures::catalogue());
        settora = settora::Settora::configured(
            [](settora::Settora::Context& context) { context.identifier = "user"; });
    }
    ~LocationsViewModelTest() override {
        viewModel.reset();
        placora.reset();
        // Markings on the favourites queue and the preferences' saves hold what they write to.
        std::weak_ptr<settora::Settora> saving = settora;
        settora.reset();
        EXPECT_TRUE(testbed::waitFor([&] { return saving.expired() && favorites.use_count() == 1; }));
        platform::MainLoop::drain();
        platform::UserDefaults::resetForTesting();
    }

    std::shared_ptr<LocationsViewModel> make() {
        viewModel = LocationsViewModel::create(placora, settora, analytics);
        viewModel->addObserver(observer, platform::DispatchQueue::main());
        return viewModel;
    }
    std::shared_ptr<LocationsViewModel> started() {
        make()->setup();
        platform::MainLoop::drain();
        observer->notices.clear();
        return viewModel;
    }
    Strings drainedNotices() {
        platform::MainLoop::drain();
        return std::exchange(observer->notices, {});
    }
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
        return country ? namesOf(country->regions()) : Strings{"none"};
    }

    testbed::ScopedHome home;
    std::shared_ptr<placora::testing::FakeLocationsProvider> provider =
        std::make_shared<placora::testing::FakeLocationsProvider>();
    std::shared_ptr<placora::testing::InMemoryFavorites> favorites =
        std::make_shared<placora::testing::InMemoryFavorites>();
    std::shared_ptr<placora::Placora> placora = placora::Placora::create(
        {provider, std::make_shared<placora::testing::FakeLocationAccess>(), favorites});
    std::shared_ptr<settora::Settora> settora;
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    std::shared_ptr<LocationsViewModel> viewModel;
};

TEST_F(LocationsViewModelTest, SectionsBeforeAndAfterSetup) {
    make();
    EXPECT_EQ(viewModel->sections(), (std::vector{viewModel->allSection()}));
    EXPECT_TRUE(viewModel->rootItems().empty());
    EXPECT_EQ(viewModel->allSection()->name(), "ALL LOCATIONS");

    viewModel->setup();
    EXPECT_EQ(drainedNotices(), Strings{"reload"});
    EXPECT_EQ(viewModel->sections(), (std::vector{viewModel->allSection()}));
    EXPECT_EQ(namesOf(viewModel->rootItems()),
              (Strings{"Optimal Location", "Double VPN", " France\t", "Germany", "Spain"}));
    EXPECT_EQ(regionNames(country(viewModel->allSection(), Fixtures::france)), (Strings{"Lyon", "Paris"}));
}

TEST_F(LocationsViewModelTest, ACountryWithOneFavoriteOfTwoIsInBothSections) {
    favorites->markRegions(true, {std::string(Fixtures::paris)});
    started();
    EXPECT_EQ(viewModel->sections(), (std::vector{viewModel->favoriteSection(), viewModel->allSection()}));
    EXPECT_EQ(regionNames(country(viewModel->favoriteSection(), Fixtures::france)), Strings{"Paris"});
    EXPECT_EQ(regionNames(country(viewModel->allSection(), Fixtures::france)), Strings{"Lyon"});
    EXPECT_EQ(namesOf(viewModel->rootItems()), (Strings{"FAVORITES", "ALL LOCATIONS"}));
}

TEST_F(LocationsViewModelTest, Stars) {
    struct Case {
        const char* name;
        Strings favoritesBefore;
        std::string section;  // where the starred item is: "all" or "favorites"
        std::string_view country;
        std::string_view region;  // none stars the country
        bool mark;
        Strings calls;
        Strings sections;
        Strings events;
    };
    const std::string paris(Fixtures::paris);
    const Case cases[] = {
        {"first star",
         {},
         "all",
         Fixtures::france,
         Fixtures::paris,
         true,
         {"begin", "remove 0,1,2,3,4, in top", "insert 0,1, in top", "expand ALL LOCATIONS",
          "expand FAVORITES", "expand FAVORITES", "end"},
         {"FAVORITES", "ALL LOCATIONS"},
         {"fr-par"}},
        {"country star",
         {},
         "all",
         Fixtures::france,
         {},
         true,
         {"begin", "remove 0,1,2,3,4, in top", "insert 0,1, in top", "expand ALL LOCATIONS",
          "expand FAVORITES", "expand FAVORITES", "end"},
         {"FAVORITES", "ALL LOCATIONS"},
         {"fr-lyo | fr-par |"}},
        {"a star with favourites shown",
         {paris},
         "all",
         Fixtures::germany,
         {},
         true,
         {"begin", "insert 1, in FAVORITES", "remove 3, in ALL LOCATIONS", "end"},
         {"FAVORITES", "ALL LOCATIONS"},
         {"de-ber |"}},
        {"last unstar",
         {paris},
         "favorites",
         Fixtures::france,
         Fixtures::paris,
         false,
         {"begin", "reload", "end"},
         {"ALL LOCATIONS"},
         {}},
        {"starring a favourite",
         {paris},
         "favorites",
         Fixtures::france,
         Fixtures::paris,
         true,
         {},
         {"FAVORITES", "ALL LOCATIONS"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        favorites = std::make_shared<placora::testing::InMemoryFavorites>();
        favorites->markRegions(true, c.favoritesBefore);
        placora = placora::Placora::create(
            {provider, std::make_shared<placora::testing::FakeLocationAccess>(), favorites});
        analytics = std::make_shared<facetta_testing::RecordingAnalytics>();
        started();
        const auto& section = c.section == "all" ? viewModel->allSection() : viewModel->favoriteSection();
        const auto holder = country(section, c.country);
        ASSERT_NE(holder, nullptr);
        std::shared_ptr<LocationRowItem> item = holder;
        for (const auto& region : holder->regions()) {
            if (region->identifier() == c.region) item = region;
        }
        RecordingOutline outline(viewModel->rootItems().size());
        viewModel->toggleFavorite(item, c.mark, outline);
        EXPECT_EQ(outline.calls, c.calls);
        EXPECT_EQ(namesOf(viewModel->sections()), c.sections);
        Strings events;
        for (const auto& event : analytics->events()) {
            EXPECT_EQ(event.name(), "Add Favorite Server");
            events.push_back(event.payload()->at("regions"));
        }
        EXPECT_EQ(events, c.events);
        EXPECT_TRUE(markingsLanded(2));
        EXPECT_EQ(favorites->markings().back().asFavorite, c.mark);
        EXPECT_EQ(favorites->isFavoriteRegion(paris), c.mark || c.region != Fixtures::paris);
    }
}

TEST_F(LocationsViewModelTest, Search) {
    started();
    viewModel->setSearchPhrase("ber");
    viewModel->setSearchPhrase("ber");
    EXPECT_EQ(drainedNotices(), Strings{"reload"});
    ASSERT_EQ(viewModel->sections().size(), 1u);
    const auto found = viewModel->sections()[0];
    EXPECT_NE(found, viewModel->allSection());
    EXPECT_EQ(found->name(), "ALL LOCATIONS");
    EXPECT_EQ(viewModel->rootItems(), (std::vector<std::shared_ptr<LocationRowItem>>{found}));
    EXPECT_EQ(namesOf(viewModel->flatLocations()), (Strings{"Berlin"}));

    viewModel->setSearchPhrase("nothing like it");
    EXPECT_TRUE(viewModel->sections().empty());
    viewModel->setSearchPhrase("");
    EXPECT_EQ(viewModel->sections(), (std::vector{viewModel->allSection()}));
    EXPECT_EQ(namesOf(viewModel->flatLocations()).front(), "Optimal Location");
    EXPECT_EQ(drainedNotices(), (Strings{"reload", "reload"}));
}

TEST_F(LocationsViewModelTest, TheProtocolDecidesTheDoubleVPNCountry) {
    struct Case {
        std::optional<std::string> protocol;
        bool enabled;
    };
    const Case cases[] = {{std::nullopt, true}, {"wg", true}, {"WG", true}, {"sws", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol.value_or("none"));
        settora->setConnectionProtocolString(c.protocol);
        started();
        EXPECT_EQ(viewModel->isDoubleVPNEnabled(), c.enabled);
        EXPECT_EQ(country(viewModel->allSection(), Fixtures::doubleVPN)->isEnabled(), c.enabled);
    }

    settora->setConnectionProtocolString("wg");
    started();
    settora->setConnectionProtocolString("sws");
    EXPECT_FALSE(country(viewModel->allSection(), Fixtures::doubleVPN)->isEnabled());
    EXPECT_EQ(drainedNotices(), (Strings{"item 1 in top", "item 1 in ALL LOCATIONS"}));

    favorites->markRegions(true, {std::string(Fixtures::doubleFRDE)});
    started();
    settora->setConnectionProtocolString("wg");
    EXPECT_TRUE(country(viewModel->favoriteSection(), Fixtures::doubleVPN)->isEnabled());
    EXPECT_EQ(drainedNotices(), (Strings{"item 1 in ALL LOCATIONS", "item 0 in FAVORITES"}));
}

TEST_F(LocationsViewModelTest, PicksBecomeTheLocationPreferences) {
    started();
    viewModel->selectOptimalLocation();
    EXPECT_TRUE(settora->shouldUseOptimalLocation());
    viewModel->selectLocation(std::string(Fixtures::berlin));
    EXPECT_FALSE(settora->shouldUseOptimalLocation());
    EXPECT_EQ(viewModel->currentLocation(), std::string(Fixtures::berlin));
    const auto berlin = viewModel->provideLocation(std::string(Fixtures::berlin));
    ASSERT_NE(berlin, nullptr);
    EXPECT_EQ(berlin->definition(), "Germany - Berlin");
    EXPECT_EQ(viewModel->provideLocation("nowhere"), nullptr);
}

TEST(ConnectionQualityRepresentationTests, ByCase) {
    using Q = echovan::ConnectionQuality;
    struct Case {
        Q quality;
        QualityFillLevel level;
        bool cross;
    };
    const Case cases[] = {{Q::good(20), QualityFillLevel::third, false},
                          {Q::normal(300), QualityFillLevel::second, false},
                          {Q::bad(600), QualityFillLevel::first, false},
                          {Q::terrible(1000), QualityFillLevel::empty, true},
                          {Q::unavailable(), QualityFillLevel::empty, true}};
    for (const auto& c : cases) {
        const ConnectionQualityRepresentation shown(c.quality);
        EXPECT_EQ(shown.level(), c.level) << c.quality.stringValue();
        EXPECT_EQ(shown.shouldShowCross(), c.cross) << c.quality.stringValue();
        EXPECT_EQ(shown.stringValue().toStdString(), c.quality.stringValue());
        if (c.cross) {
            EXPECT_EQ(shown.percentageValue(), 0);
        }
    }
    EXPECT_GT(ConnectionQualityRepresentation(Q::good(20)).percentageValue(), 0);
}

// The notices that arrive off the main thread change the tree only once the main queue runs them.
TEST_F(LocationsViewModelTest, ALocationsNoticeFromAWorkerRebuildsOnTheMainQueue) {
    started();
    favorites->markRegions(true, {std::string(Fixtures::berlin)});
    std::thread worker([this] { viewModel->locationsDidChange(*placora); });
    worker.join();
    EXPECT_EQ(viewModel->sections().size(), 1u);
    EXPECT_TRUE(viewModel->favoriteSection()->countries().empty());
    EXPECT_EQ(drainedNotices(), (Strings{"reload", "update"}));
    EXPECT_EQ(namesOf(viewModel->sections()), (Strings{"FAVORITES", "ALL LOCATIONS"}));
    EXPECT_EQ(analytics->traces(), Strings{"Locations reloaded"});
}

TEST_F(LocationsViewModelTest, APreferencesWriteFromAWorkerChangesTheItemsOnTheMainQueue) {
    started();
    std::thread worker([this] { settora->setConnectionProtocolString("sws"); });
    worker.join();
    EXPECT_TRUE(viewModel->isDoubleVPNEnabled());
    EXPECT_TRUE(country(viewModel->allSection(), Fixtures::doubleVPN)->isEnabled());
    EXPECT_EQ(drainedNotices(), (Strings{"item 1 in top", "item 1 in ALL LOCATIONS"}));
    EXPECT_FALSE(viewModel->isDoubleVPNEnabled());
    EXPECT_FALSE(country(viewModel->allSection(), Fixtures::doubleVPN)->isEnabled());
}

TEST_F(LocationsViewModelTest, AStarOnAFilteredCountryMovesExactlyItsShownRegions) {
    started();
    viewModel->setSearchPhrase("par");
    ASSERT_EQ(viewModel->sections().size(), 1u);
    const auto shown = country(viewModel->sections()[0], Fixtures::france);
    ASSERT_EQ(regionNames(shown), Strings{"Paris"});

    RecordingOutline outline(viewModel->rootItems().size());
    viewModel->toggleFavorite(shown, true, outline);
    EXPECT_EQ(outline.calls, (Strings{"reload", "expand FAVORITES with children"}));
    EXPECT_EQ(regionNames(country(viewModel->favoriteSection(), Fixtures::france)), Strings{"Paris"});
    EXPECT_EQ(regionNames(country(viewModel->allSection(), Fixtures::france)), Strings{"Lyon"});
    ASSERT_TRUE(markingsLanded(1));
    EXPECT_EQ(favorites->favorites(), std::set<std::string>{std::string(Fixtures::paris)});
    EXPECT_EQ(analytics->events(), (std::vector{CoreEvent::clickAddFavoriteLocation("fr-par |")}));
}

}  // namespace
