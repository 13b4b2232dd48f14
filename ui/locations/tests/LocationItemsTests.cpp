/*
 * Checks the row items without any widget: identity, favourite marks and their notices, searching,
 * phrase folding and sort orders. Favourite notices travel over the main queue, so those tests
 * change a mark, drain the main loop and only then read the log. Folding follows the default
 * locale, so a test that changes the locale puts the former one back before it ends.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <memory>
#include <string>
#include <vector>

#include "LocationItemsSupport.h"
#include "facetta/CustomActionRowItem.h"
#include "facetta/LocationOrders.h"
#include "facetta/SectionRowItem.h"
#include "platform/dispatch/MainLoop.h"

namespace {

using namespace facetta;
using namespace facetta_locations_test;
using Entry = std::pair<std::string, bool>;
using Log = std::vector<Entry>;

std::vector<std::string> namesOf(const auto& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item->name());
    return names;
}

TEST(LocationItemsTests, ItemsAreEqualAndHashAlikeByIdentifierAlone) {
    const auto paris = makeRegion("r.1", "Paris");
    const auto other = makeRegion("r.1", "Lyon");
    // The name repeats the first region's while the identifier differs, the reverse of the pair
    // above, so a comparison by name would fail in both directions.
    const auto berlin = makeRegion("r.2", "Paris");
    EXPECT_TRUE(paris->isEqual(*other));
    EXPECT_EQ(LocationRowItemHash{}(paris), LocationRowItemHash{}(other));
    EXPECT_TRUE(LocationRowItemEqual{}(paris, other));
    EXPECT_FALSE(paris->isEqual(*berlin));
}

TEST(LocationItemsTests, DefinitionTrimsBlanksAndTabsOfTheCountryNameOnly) {
    const auto paris = makeRegion("r.1", " Paris ");
    paris->setCountryName(" France\t");
    // The region's own name keeps its blanks, so two stand after the dash: one from the separator
    // and one from " Paris ".
    EXPECT_EQ(paris->definition(), "France -  Paris ");
    // A newline is not trimmed and also stops the trimming, so the blank behind it stays, while
    // the tab at the far end still goes.
    paris->setCountryName("\n France\t");
    EXPECT_EQ(paris->definition(), "\n France -  Paris ");
}

class FavoriteNoticesTest : public ::testing::Test {
protected:
    // Empties the main queue while the fixture's log and observers still exist, so no late notice
    // runs during the next test.
    void TearDown() override { platform::MainLoop::drain(); }

    std::shared_ptr<LoggingFavoritesObserver> observe(
        std::string name, tessary::ObserviationHandler<FavoritesObserver>& handler) {
        auto observer = std::make_shared<LoggingFavoritesObserver>(std::move(name), log);
        handler.addObserver(observer, platform::DispatchQueue::main());
        observers.push_back(observer);
        return observer;
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Keeps each observer alive until the test ends, whatever the handler itself holds on to.
    std::vector<std::shared_ptr<LoggingFavoritesObserver>> observers;
};

TEST_F(FavoriteNoticesTest, MarkingACountryTellsEachRegionThenTheCountryTrue) {
    const auto paris = makeRegion("r.1", "Paris");
    const auto lyon = makeRegion("r.2", "Lyon");
    const auto france = makeCountry("c.fr", "France", {paris, lyon});
    observe("Paris", paris->observiationHandler());
    observe("Lyon", lyon->observiationHandler());
    observe("France", france->observiationHandler());

    france->setIsFavorite(true);
    // The marks change at once; just the notices wait for the main loop to be drained.
    EXPECT_TRUE(paris->isFavorite());
    EXPECT_TRUE(lyon->isFavorite());
    EXPECT_TRUE(log->empty()) << "notices arrive on the main queue";
    platform::MainLoop::drain();

    // Guards the indexing below. The exact count is left open because the country may be told more
    // than once, so from the third entry on the loop accepts any number of equal France notices.
    ASSERT_GE(log->size(), 3u);
    EXPECT_EQ((*log)[0], Entry("Paris", true));
    EXPECT_EQ((*log)[1], Entry("Lyon", true));
    for (std::size_t i = 2; i < log->size(); ++i) EXPECT_EQ((*log)[i], Entry("France", true));
}

TEST_F(FavoriteNoticesTest, UnmarkingOneRegionOfAFavoriteCountryTellsTheCountryFalse) {
    const auto paris = makeRegion("r.1", "Paris", true);
    const auto lyon = makeRegion("r.2", "Lyon", true);
    const auto france = makeCountry("c.fr", "France", {paris, lyon});
    EXPECT_TRUE(france->isFavorite());
    observe("France", france->observiationHandler());

    lyon->setIsFavorite(false);
    platform::MainLoop::drain();
    // One entry is expected although Lyon changed too, because France alone is observed. It
    // carries the country's status, false, while Paris is still marked.
    EXPECT_EQ(*log, (Log{{"France", false}}));
    EXPECT_FALSE(france->isFavorite());
}

TEST_F(FavoriteNoticesTest, ACountryWithoutRegionsIsAFavoriteAndSaysSo) {
    const auto empty = makeCountry("c.xx", "Nowhere", {});
    observe("Nowhere", empty->observiationHandler());
    // Without regions nothing can make the country a non-favourite, so this call leaves it one.
    // The notice reports the resulting status, true, and not the value passed in.
    empty->setIsFavorite(false);
    platform::MainLoop::drain();
    EXPECT_EQ(*log, (Log{{"Nowhere", true}}));
}

TEST_F(FavoriteNoticesTest, ACountryStopsHearingRegionsItNoLongerHolds) {
    const auto paris = makeRegion("r.1", "Paris");
    const auto lyon = makeRegion("r.2", "Lyon");
    const auto france = makeCountry("c.fr", "France", {paris, lyon});
    observe("France", france->observiationHandler());
    // Replaces the whole list, so the country must stop following Lyon, although the test still
    // holds and marks that region.
    france->setRegions({paris});
    lyon->setIsFavorite(true);
    platform::MainLoop::drain();
    EXPECT_TRUE(log->empty());
    // Paris is now the country's one region, so marking it is enough to make France a favourite.
    paris->setIsFavorite(true);
    platform::MainLoop::drain();
    EXPECT_EQ(*log, (Log{{"France", true}}));
}

TEST(LocationItemsTests, FavoriteRegionsCopyKeepsIdentityAndOnlyFavorites) {
    const auto paris = makeRegion("r.1", "Paris");
    const auto lyon = makeRegion("r.2", "Lyon", true);
    const auto france = makeCountry("c.fr", "France", {paris, lyon});
    // Disabled before the copy is taken, so the copy shows that it carries this state over as
    // well.
    france->setIsEnabled(false);
    const auto copy = france->favoriteRegionsCopy();
    EXPECT_NE(copy, france);
    EXPECT_TRUE(copy->isEqual(*france));
    EXPECT_EQ(copy->name(), "France");
    EXPECT_FALSE(copy->isEnabled());
    // The vectors compare pointers, so the copy must hold the very same Lyon item and not a
    // duplicate of it.
    EXPECT_EQ(copy->regions(), (std::vector{lyon}));
    // With no favourite among the regions the copy is a country with an empty list, not a null
    // pointer.
    EXPECT_TRUE(makeCountry("c.de", "Germany", {makeRegion("r.3", "Berlin")})
                    ->favoriteRegionsCopy()
                    ->regions()
                    .empty());
}

TEST(LocationItemsTests, Filters) {
    const auto paris = makeRegion("r.1", "Paris");
    const auto lyon = makeRegion("r.2", "Lyon");
    const auto pau = makeRegion("r.3", "Pau");
    const auto france = makeCountry("c.fr", "France", {paris, lyon, pau});

    // A match on the country's own name, whatever the case, returns the same object with all its
    // regions.
    EXPECT_EQ(france->filtered(SearchPhrase("fRaN")), france);
    // "PA" is found in Paris and Pau but not in France or Lyon, so the result is a new country of
    // the same identity with those two regions. The original must keep its three.
    const auto partial = france->filtered(SearchPhrase("PA"));
    ASSERT_NE(partial, nullptr);
    EXPECT_NE(partial, france);
    EXPECT_TRUE(partial->isEqual(*france));
    EXPECT_EQ(partial->regions(), (std::vector{paris, pau}));
    EXPECT_EQ(france->regions().size(), 3u);
    EXPECT_EQ(france->filtered(SearchPhrase("berlin")), nullptr);
    // An empty phrase finds nothing here, rather than everything.
    EXPECT_EQ(france->filtered(SearchPhrase("")), nullptr);

    const auto section = SectionRowItem::create("All Locations", QImage());
    EXPECT_EQ(section->name(), "ALL LOCATIONS");
    const auto optimal = CustomActionRowItem::create(CustomActionNode::optimalLocation);
    EXPECT_TRUE(optimal->phrases().empty());
    // A new action item has no phrases, so it can be found by a search only after they are set.
    optimal->setPhrases({"Optimal Location"});
    section->setCustomActions({optimal});
    section->setCountries({france});
    EXPECT_EQ(section->filtered(SearchPhrase("all loc")), section);
    EXPECT_EQ(section->filtered(SearchPhrase("optimal")), nullptr)
        << "a custom action alone makes no section";
    const auto found = section->filtered(SearchPhrase("lyon"));
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->isEqual(*section)) << "a filtered section is a new one";
    EXPECT_EQ(found->name(), "ALL LOCATIONS");
    ASSERT_EQ(found->countries().size(), 1u);
    EXPECT_EQ(found->countries()[0]->regions(), (std::vector{lyon}));
    // The letter occurs in Lyon, in the action's phrase and in the section's name. Here the action
    // must be listed, unlike in the search for "optimal", where no country matched.
    const auto withAction = section->filtered(SearchPhrase("o"));
    ASSERT_NE(withAction, nullptr);
    EXPECT_EQ(withAction->customActions(), (std::vector{optimal}));
}

// A phrase folds as the person's language lowers it: plain ASCII takes a shorter way, which must
// give the same text, and the languages with a dotless i keep it.
TEST(LocationItemsTests, PhrasesFoldAsTheLanguageLowersThem) {
    // A default-constructed QLocale takes the current default, which is what the last line
    // restores.
    const QLocale before;
    for (const auto language : {QLocale::English, QLocale::German, QLocale::Turkish, QLocale::Azerbaijani,
                                QLocale::Greek, QLocale::Lithuanian}) {
        QLocale::setDefault(QLocale(language));
        // The characters @ [ ` { stand directly before A, after Z, before a and after z in ASCII.
        // A range check that is off by one would alter one of them.
        for (const std::string text :
             {"Frankfurt AM Main", "ISTANBUL", "İzmir", "ÖSTERREICH", "ΟΔΟΣ", "Zz@[`{", ""}) {
            EXPECT_EQ(SearchPhrase::fold(text), QLocale(language).toLower(QString::fromStdString(text)))
                << QLocale::languageToString(language).toStdString() << " " << text;
        }
    }
    QLocale::setDefault(QLocale(QLocale::Turkish));
    EXPECT_EQ(SearchPhrase::fold("ISPARTA"), QStringLiteral("ısparta"));
    QLocale::setDefault(before);
}

// Phrases are folded when a search first needs them; phrases set after a search are the ones
// searched next.
TEST(LocationItemsTests, PhrasesSetAfterASearchAreTheOnesSearched) {
    const auto optimal = CustomActionRowItem::create(CustomActionNode::optimalLocation);
    optimal->setPhrases({"Optimal Location"});
    EXPECT_TRUE(optimal->matches(SearchPhrase("optimal")));
    optimal->setPhrases({"Fastest"});
    // The search above has already folded the old phrases, so this fails if the folded text
    // outlives the new setting.
    EXPECT_FALSE(optimal->matches(SearchPhrase("optimal")));
    EXPECT_TRUE(optimal->matches(SearchPhrase("FAST")));
}

TEST(LocationItemsTests, PhrasesFoldInTheUsersLocale) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const auto istanbul = makeRegion("r.ist", "Istanbul", false, "TR");
    const bool dotless = istanbul->matches(SearchPhrase("ıst"));
    const bool dotted = istanbul->matches(SearchPhrase("ist"));
    QLocale::setDefault(previous);
    EXPECT_TRUE(dotless);
    EXPECT_FALSE(dotted);
}

TEST(LocationItemsTests, Orders) {
    std::vector countries{makeCountry("c.z", "Zeta", {}), makeCountry("c.a", "alpha", {}),
                          makeCountry("c.a1", "Double", {}, "A1"), makeCountry("c.b", "Beta", {})};
    sortCountries(countries);
    // The country with code A1 comes first although its name starts with D. The others follow by
    // name without regard to case, which puts "alpha" before "Beta".
    EXPECT_EQ(namesOf(countries), (std::vector<std::string>{"Double", "alpha", "Beta", "Zeta"}));

    std::vector regions{makeRegion("1", "b"), makeRegion("2", "B"), makeRegion("3", "a")};
    sortRegions(regions);
    // Regions, unlike countries, sort with regard to case: B (66) comes before a (97), and a
    // before b (98).
    EXPECT_EQ(namesOf(regions), (std::vector<std::string>{"B", "a", "b"}));

    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one. The a of the next literal is split off for the same reason.
    const std::string composed =
        "\xC3\xA9"
        "b";  // "éb"
    const std::string decomposed =
        "e\xCC\x81"
        "a";  // "éa" with a combining accent
    std::vector accented{makeRegion("1", composed), makeRegion("2", "f"), makeRegion("3", decomposed)};
    sortRegions(accented);
    // Unnormalized, the decomposed "e" would sort before "f".
    EXPECT_EQ(namesOf(accented), (std::vector<std::string>{"f", decomposed, composed}));

    std::vector equal{makeRegion("1", "Same"), makeRegion("2", "Same")};
    sortRegions(equal);
    // Of two regions with one name, the one given first stays first.
    EXPECT_EQ(equal[0]->identifier(), "1");
}

TEST(LocationItemsTests, CustomActionNode) {
    EXPECT_EQ(platform::fromRaw<CustomActionNode>("optimalLocation"), CustomActionNode::optimalLocation);
    EXPECT_EQ(platform::fromRaw<CustomActionNode>("OptimalLocation"), std::nullopt);
    const auto item = CustomActionRowItem::create(CustomActionNode::optimalLocation);
    EXPECT_EQ(item->identifier(), "optimalLocation");
    EXPECT_EQ(item->name(), "Optimal Location");
    // The same text stands in the list twice, and the duplicate is kept.
    EXPECT_EQ(phrases(CustomActionNode::optimalLocation),
              (std::vector<std::string>{"Optimal Location", "Optimal Location"}));
    EXPECT_EQ(subtitle(CustomActionNode::optimalLocation), std::nullopt);
    EXPECT_TRUE(item->icon().has_value());
}

}  // namespace
