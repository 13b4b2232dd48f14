/*
 * Checks the view model through its sections, root items and notices, with real preference and
 * favourites modules around it that hold test data. Most cases start the view model, change
 * something, and then look twice: at the tree straight after the change and at the notices after
 * the main loop is drained. That gap matters, because a change made on the main thread shows in
 * the tree at once, while one from a worker waits for the main queue. The last part leaves the
 * tree for a moment to check how a connection quality is drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LocationsViewModelFixture.h"
#include "facetta/ConnectionQualityRepresentation.h"
#include "platform/json/Json.h"
#include "testbed/Files.h"

namespace {

using namespace facetta;
using namespace facetta_locations_test;

TEST_F(LocationsViewModelTest, SectionsBeforeAndAfterSetup) {
    make();
    EXPECT_EQ(viewModel->sections(), (std::vector{viewModel->allSection()}));
    // The section for all locations is already listed before setup, but it has no rows to show
    // yet.
    EXPECT_TRUE(viewModel->rootItems().empty());
    EXPECT_EQ(viewModel->allSection()->name(), "ALL LOCATIONS");

    viewModel->setup();
    EXPECT_EQ(drainedNotices(), Strings{"reload"});
    EXPECT_EQ(viewModel->sections(), (std::vector{viewModel->allSection()}));
    // With a single section the root items are the rows of that section, not its header. The white
    // space around France is part of the expected name: it is shown as the catalogue gives it.
    EXPECT_EQ(namesOf(viewModel->rootItems()),
              (Strings{"Optimal Location", "Double VPN", " France\t", "Germany", "Spain"}));
    EXPECT_EQ(regionNames(country(viewModel->allSection(), Fixtures::france)), (Strings{"Lyon", "Paris"}));
}

// The catalogues the program ships, read before any is downloaded: the list shows their countries.
TEST_F(LocationsViewModelTest, TheShippedSeedsListTheirCountries) {
    for (const char* brand : {"alpha", "omega"}) {
        SCOPED_TRACE(brand);
        // For "alpha" the file is locations_alpha.json in the directory the build passes in as a
        // macro.
        const auto text = testbed::readFile(std::filesystem::path(TAVRIN_GORVATH_SEEDS) /
                                            (std::string("locations_") + brand + ".json"));
        ASSERT_TRUE(text.has_value());
        auto seed = platform::json::decode<std::shared_ptr<const parlon::LocationResponse>>(*text);
        ASSERT_TRUE(seed.has_value()) << seed.error().description();
        provider->setCatalogue(*seed);
        // A new view model is made for each brand, after the provider has been given that brand's
        // catalogue.
        started();
        EXPECT_EQ(namesOf(viewModel->rootItems()), (Strings{"Optimal Location", "Germany", "Netherlands"}));
        EXPECT_EQ(regionNames(country(viewModel->allSection(), "1.DE")), (Strings{"Berlin", "Frankfurt"}));
        EXPECT_EQ(regionNames(country(viewModel->allSection(), "1.NL")), (Strings{"Amsterdam"}));
    }
}

TEST_F(LocationsViewModelTest, ACountryWithOneFavoriteOfTwoIsInBothSections) {
    // Marked before started(), so setup already finds the favourite and builds both sections.
    favorites->markRegions(true, {std::string(Fixtures::paris)});
    started();
    EXPECT_EQ(viewModel->sections(), (std::vector{viewModel->favoriteSection(), viewModel->allSection()}));
    EXPECT_EQ(regionNames(country(viewModel->favoriteSection(), Fixtures::france)), Strings{"Paris"});
    // A region is listed in one section at a time: Paris has left France here, while the country
    // itself appears in both sections.
    EXPECT_EQ(regionNames(country(viewModel->allSection(), Fixtures::france)), Strings{"Lyon"});
    // With two sections the root items become the section headers, unlike the flat list of a
    // single section.
    EXPECT_EQ(namesOf(viewModel->rootItems()), (Strings{"FAVORITES", "ALL LOCATIONS"}));
}

// Each case stars or unstars one item and checks the four results together: the outline calls, the
// sections, the analytics events and the stored marks.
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
        // The "regions" payload of each event. A starred region gives its bare identifier,
        // "fr-par"; a starred country gives each of its regions followed by a bar, "fr-lyo |
        // fr-par |".
        Strings events;
    };
    const std::string paris(Fixtures::paris);
    // The first star turns five flat rows into two headers, hence the removal of 0 to 4 and the
    // insertion of 0 and 1. With Paris already a favourite the headers stay and just Germany
    // moves: it leaves row 3 of ALL LOCATIONS, after the optimal location, Double VPN and France,
    // and enters row 1 of FAVORITES, after France. The last unstar goes back to the flat list with
    // a reload.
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
        // Both country rows are reloaded with their regions: nothing is inserted or removed under them.
        {"a region into a one-region favourite, its country keeping one",
         {std::string(Fixtures::doubleE)},
         "all",
         Fixtures::doubleVPN,
         Fixtures::doubleFRDE,
         true,
         {"begin", "remove 1, in ALL LOCATIONS", "insert 1, in ALL LOCATIONS", "remove 0, in FAVORITES",
          "insert 0, in FAVORITES", "end"},
         {"FAVORITES", "ALL LOCATIONS"},
         {"a1-frde"}},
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
        // The store, the module over it and the analytics are rebuilt in this order before
        // started(), so no mark or event of one case reaches the next.
        favorites = std::make_shared<placora::testing::InMemoryFavorites>();
        favorites->markRegions(true, c.favoritesBefore);
        placora = placora::Placora::create(
            {provider, std::make_shared<placora::testing::FakeLocationAccess>(), favorites});
        analytics = std::make_shared<facetta_testing::RecordingAnalytics>();
        started();
        const auto& section = c.section == "all" ? viewModel->allSection() : viewModel->favoriteSection();
        const auto holder = country(section, c.country);
        ASSERT_NE(holder, nullptr);
        // Stays the country unless a region matches. With no region given, the loop collects each
        // region of the country as starred; otherwise it collects the matching one.
        std::shared_ptr<LocationRowItem> item = holder;
        Strings starred;  // the regions the star marks
        for (const auto& region : holder->regions()) {
            if (region->identifier() == c.region) item = region;
            if (c.region.empty() || region->identifier() == c.region) starred.push_back(region->identifier());
        }
        // The row count has to be taken before the star, since the star can change the root items
        // from rows to headers.
        RecordingOutline outline(viewModel->rootItems().size());
        viewModel->toggleFavorite(item, c.mark, outline);
        EXPECT_EQ(outline.calls, c.calls);
        EXPECT_EQ(namesOf(viewModel->sections()), c.sections);
        Strings events;
        // Unstarring, and starring what is already a favourite, are expected to send no event, so
        // for them this loop has nothing to visit.
        for (const auto& event : analytics->events()) {
            EXPECT_EQ(event.name(), "Add Favorite Server");
            events.push_back(event.payload()->at("regions"));
        }
        EXPECT_EQ(events, c.events);
        // Two markings: the direct markRegions call above, made even with an empty list, and the
        // one from the star. The second is expected even when starring a favourite, where the
        // outline gets no calls.
        EXPECT_TRUE(markingsLanded(2));
        EXPECT_EQ(favorites->markings().back().asFavorite, c.mark);
        // The starred regions take the mark; the other favourites stay.
        for (const auto& region : starred) EXPECT_EQ(favorites->isFavoriteRegion(region), c.mark) << region;
        for (const auto& region : c.favoritesBefore) {
            // A favourite that was itself starred or unstarred is left out: in "last unstar" Paris
            // is in both lists and must lose its mark.
            if (std::ranges::find(starred, region) == starred.end()) {
                EXPECT_TRUE(favorites->isFavoriteRegion(region)) << region;
            }
        }
    }
}

TEST_F(LocationsViewModelTest, Search) {
    started();
    viewModel->setSearchPhrase("ber");
    // Setting the same phrase again must not cause a second reload.
    viewModel->setSearchPhrase("ber");
    EXPECT_EQ(drainedNotices(), Strings{"reload"});
    ASSERT_EQ(viewModel->sections().size(), 1u);
    const auto found = viewModel->sections()[0];
    // The search shows a section object of its own under the same name; the full section is left
    // as it was.
    EXPECT_NE(found, viewModel->allSection());
    EXPECT_EQ(found->name(), "ALL LOCATIONS");
    // During a search the header is a root item even when there is a single section, whereas
    // without a search that section's rows are.
    EXPECT_EQ(viewModel->rootItems(), (std::vector<std::shared_ptr<LocationRowItem>>{found}));
    // The match ignores case, and the flat list holds the region without the country it is shown
    // under.
    EXPECT_EQ(namesOf(viewModel->flatLocations()), (Strings{"Berlin"}));

    viewModel->setSearchPhrase("nothing like it");
    EXPECT_TRUE(viewModel->sections().empty());
    viewModel->setSearchPhrase("");
    EXPECT_EQ(viewModel->sections(), (std::vector{viewModel->allSection()}));
    EXPECT_EQ(namesOf(viewModel->flatLocations()).front(), "Optimal Location");
    // One reload for the phrase without matches and one for clearing it; they add up because
    // nothing was drained in between.
    EXPECT_EQ(drainedNotices(), (Strings{"reload", "reload"}));
}

TEST_F(LocationsViewModelTest, TheProtocolDecidesTheDoubleVPNCountry) {
    struct Case {
        std::optional<std::string> protocol;
        bool enabled;
    };
    // No protocol counts as enabled, the case of the name does not matter, and "sws" disables the
    // country.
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
    // From here the protocol changes under a running view model, where the loop above set it
    // before the view model was made.
    settora->setConnectionProtocolString("sws");
    EXPECT_FALSE(country(viewModel->allSection(), Fixtures::doubleVPN)->isEnabled());
    // Double VPN follows the optimal location, so its index is 1. In the flat list the same row is
    // reported twice, once at the top level and once under its section.
    EXPECT_EQ(drainedNotices(), (Strings{"item 1 in top", "item 1 in ALL LOCATIONS"}));

    favorites->markRegions(true, {std::string(Fixtures::doubleFRDE)});
    started();
    settora->setConnectionProtocolString("wg");
    EXPECT_TRUE(country(viewModel->favoriteSection(), Fixtures::doubleVPN)->isEnabled());
    // With headers at the top level there is no "top" notice. The country keeps index 1 in ALL
    // LOCATIONS, as other regions of it remain there, and has index 0 in FAVORITES, which has no
    // row for the optimal location.
    EXPECT_EQ(drainedNotices(), (Strings{"item 1 in ALL LOCATIONS", "item 0 in FAVORITES"}));
}

TEST_F(LocationsViewModelTest, AProtocolChangeDuringASearchOutlastsTheSearch) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        bool favorite;  // the searched double-VPN region is a favourite
        bool enabled;
    };
    const Case cases[] = {{"to the proxy", "wg", "sws", false, false},
                          {"to a VPN protocol", "sws", "wg", false, true},
                          {"to the proxy, favourites shown", "wg", "sws", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so false takes the mark away instead of merely not setting
        // it.
        favorites->markRegions(c.favorite, {std::string(Fixtures::doubleFRDE)});
        settora->setConnectionProtocolString(c.before);
        started();
        // Only the region matches: the search shows a filtered copy of its country.
        viewModel->setSearchPhrase("fr-de");
        ASSERT_EQ(viewModel->sections().size(), 1u);
        const auto shown = country(viewModel->sections()[0], Fixtures::doubleVPN);
        ASSERT_NE(shown, nullptr);
        settora->setConnectionProtocolString(c.after);
        // The copy on show has to follow the change at once, without draining the main loop.
        EXPECT_EQ(shown->isEnabled(), c.enabled);

        // Clearing the phrase brings back the unfiltered sections. They were out of sight during
        // the change, so this fails if just the filtered copy was updated.
        viewModel->setSearchPhrase("");
        std::vector sections{viewModel->allSection()};
        if (c.favorite) sections.push_back(viewModel->favoriteSection());
        for (const auto& section : sections) {
            const auto doubleVPN = country(section, Fixtures::doubleVPN);
            ASSERT_NE(doubleVPN, nullptr) << section->name();
            EXPECT_EQ(doubleVPN->isEnabled(), c.enabled) << section->name();
        }
    }
}

TEST_F(LocationsViewModelTest, PicksBecomeTheLocationPreferences) {
    started();
    viewModel->selectOptimalLocation();
    EXPECT_TRUE(settora->shouldUseOptimalLocation());
    viewModel->selectLocation(std::string(Fixtures::berlin));
    // Picking a region also switches the optimal location off; the two preferences exclude each
    // other.
    EXPECT_FALSE(settora->shouldUseOptimalLocation());
    EXPECT_EQ(viewModel->currentLocation(), std::string(Fixtures::berlin));
    const auto berlin = viewModel->provideLocation(std::string(Fixtures::berlin));
    ASSERT_NE(berlin, nullptr);
    EXPECT_EQ(berlin->definition(), "Germany - Berlin");
    EXPECT_EQ(viewModel->provideLocation("nowhere"), nullptr);
}

// The cross goes with the empty level: terrible and unavailable both show it at zero per cent,
// while the other three fill one to three levels without it.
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
    // Goes straight to the store, so the view model still shows its old tree until it is told.
    favorites->markRegions(true, {std::string(Fixtures::berlin)});
    std::thread worker([this] { viewModel->locationsDidChange(*placora); });
    // After the join the worker's call has returned, so an unchanged tree below means that the
    // rebuild is waiting in the main queue, not that the call is still running.
    worker.join();
    EXPECT_EQ(viewModel->sections().size(), 1u);
    EXPECT_TRUE(viewModel->favoriteSection()->countries().empty());
    // The rebuild reports the reload first and the update after it.
    EXPECT_EQ(drainedNotices(), (Strings{"reload", "update"}));
    EXPECT_EQ(namesOf(viewModel->sections()), (Strings{"FAVORITES", "ALL LOCATIONS"}));
    EXPECT_EQ(analytics->traces(), Strings{"Locations reloaded"});
}

TEST_F(LocationsViewModelTest, AQualitiesNoticeFromAWorkerReachesObserversOnTheMainQueue) {
    started();
    std::thread worker([this] {
        viewModel->qualitiesDidChange(*placora);
        viewModel->qualityDidChange(*placora, std::string(Fixtures::paris));
    });
    worker.join();
    EXPECT_TRUE(observer->notices.empty());
    // The single reload comes from the notice about all qualities; the one about Paris adds
    // nothing to what this observer records.
    EXPECT_EQ(drainedNotices(), Strings{"reload"});
    EXPECT_EQ(analytics->traces(), Strings{"Qualities reloaded"});
}

TEST_F(LocationsViewModelTest, APreferencesWriteFromAWorkerChangesTheItemsOnTheMainQueue) {
    started();
    std::thread worker([this] { settora->setConnectionProtocolString("sws"); });
    worker.join();
    // No protocol was set, so Double VPN starts enabled. The flag and the row must both keep the
    // old value until the main queue runs, so that they never disagree.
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
    // The starred country is the filtered copy that holds just Paris, so Lyon, hidden by the
    // search, must stay where it is.
    viewModel->toggleFavorite(shown, true, outline);
    // During a search the outline is reloaded as a whole instead of being changed row by row, and
    // the favourites are then opened with their countries.
    EXPECT_EQ(outline.calls, (Strings{"reload", "expand FAVORITES with children"}));
    EXPECT_EQ(regionNames(country(viewModel->favoriteSection(), Fixtures::france)), Strings{"Paris"});
    EXPECT_EQ(regionNames(country(viewModel->allSection(), Fixtures::france)), Strings{"Lyon"});
    ASSERT_TRUE(markingsLanded(1));
    EXPECT_EQ(favorites->favorites(), std::set<std::string>{std::string(Fixtures::paris)});
    // The event has the form of a country star, with the bar, but names just the region that was
    // shown.
    EXPECT_EQ(analytics->events(), (std::vector{CoreEvent::clickAddFavoriteLocation("fr-par |")}));
}

}  // namespace
