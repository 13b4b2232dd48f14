/*
 * Checks that moving a country or region between two sections reports changes that an outline can
 * replay. Trees are written as short strings and built into two sections, which also act as the
 * source that a shadow of the outline is captured from. Each replay follows one order: capture the
 * shadow, move the item, apply the reported changes to the shadow, and compare it with a fresh
 * capture. A table covers the kinds of move with exact indexes, and a seeded random run covers
 * long sequences of them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "LocationItemsSupport.h"
#include "facetta/LocationOrders.h"
#include "facetta/OutlineShadow.h"
#include "facetta/SectionRowItem.h"
#include "platform/dispatch/MainLoop.h"

namespace {

using namespace facetta;
using namespace facetta_locations_test;

// "France:Lyon,Paris;Spain:Madrid": countries by name (also their identifier) with their regions
// (likewise); "Double" is the double-VPN country.
std::vector<std::shared_ptr<CountryRowItem>> countriesOf(const std::string& text) {
    // Empty text gives no countries, because the first getline already fails.
    std::vector<std::shared_ptr<CountryRowItem>> countries;
    std::stringstream stream(text);
    std::string entry;
    while (std::getline(stream, entry, ';')) {
        // In "France:Lyon,Paris" the colon is at 6, so the name is the first six characters and
        // the regions start at 7. Each entry is expected to have a colon.
        const auto colon = entry.find(':');
        const auto name = entry.substr(0, colon);
        std::vector<std::shared_ptr<RegionRowItem>> regions;
        std::stringstream names(entry.substr(colon + 1));
        std::string region;
        while (std::getline(names, region, ',')) regions.push_back(makeRegion(region, region));
        countries.push_back(makeCountry(name, name, std::move(regions), name == "Double" ? "A1" : "FR"));
    }
    return countries;
}

// Both sections shown, favourites first, as the list shows them once there is a favourite.
struct TwoSections : OutlineShadow::Source {
    TwoSections(const std::string& all, const std::string& favorites) {
        // This row takes index 0 of the full section, so countries there count from 1, while in
        // the favourites they count from 0.
        allSection->setCustomActions({CustomActionRowItem::create(CustomActionNode::optimalLocation)});
        // Sorted, as the view model keeps them.
        for (const auto& [section, text] :
             {std::pair(allSection, all), std::pair(favoriteSection, favorites)}) {
            auto countries = countriesOf(text);
            for (const auto& country : countries) country->sortRegions();
            sortCountries(countries);
            section->setCountries(std::move(countries));
        }
    }

    std::vector<std::shared_ptr<LocationRowItem>> children(const LocationRowItem* parent) const override {
        if (parent == nullptr) return {favoriteSection, allSection};
        if (const auto* section = dynamic_cast<const SectionRowItem*>(parent)) return section->children();
        if (const auto* country = dynamic_cast<const CountryRowItem*>(parent)) {
            return {country->regions().begin(), country->regions().end()};
        }
        return {};
    }
    bool isExpandable(const LocationRowItem& item) const override {
        if (dynamic_cast<const SectionRowItem*>(&item) != nullptr) return true;
        const auto* country = dynamic_cast<const CountryRowItem*>(&item);
        // A country with one region has no child rows. When a move takes it from one region to
        // several, or back, its own row has to be updated too, which explains many of the expected
        // strings below.
        return country != nullptr && country->isEnabled() && country->regions().size() > 1;
    }

    // "S", "D", "S/<country>" or "D/<country>".
    std::string label(const LocationRowItem* parent) const {
        // Compares objects, not identifiers: after a region has been split off, both sections hold
        // a country with the same identifier. A null or unknown parent gives "?".
        for (const auto& [section, name] : {std::pair(allSection, "S"), std::pair(favoriteSection, "D")}) {
            if (parent == section.get()) return name;
            for (const auto& country : section->countries()) {
                if (parent == country.get()) return std::string(name) + "/" + country->identifier();
            }
        }
        return "?";
    }
    std::string describe(const std::optional<LocationChildChange>& change) const {
        // "-" stands for no change at all; otherwise the text is the parent and its indexes, such
        // as "S/France[2,]".
        if (!change) return "-";
        std::string text = label(change->parent.get()) + "[";
        for (const auto index : change->indexSet) text += std::to_string(index) + ",";
        return text + "]";
    }
    std::string describe(const LocationChanges& changes) const {
        std::string updated = "-";
        if (changes.updated) {
            updated.clear();
            // Each entry ends with a space, so an expected string with updates ends with one too:
            // "updated S[1,] D[0,] ".
            for (const auto& entry : *changes.updated) updated += describe(entry) + " ";
        }
        return "removed " + describe(changes.removed) + " added " + describe(changes.added) + " updated " +
               updated;
    }

    // Looks at a country first and then at its regions, and returns the first item with the
    // identifier, or null.
    std::shared_ptr<LocationRowItem> find(const std::shared_ptr<SectionRowItem>& section,
                                          const std::string& id) const {
        for (const auto& country : section->countries()) {
            if (country->identifier() == id) return country;
            for (const auto& region : country->regions()) {
                if (region->identifier() == id) return region;
            }
        }
        return nullptr;
    }

    // As the view model does: the mark first, then the move out of the section holding the item.
    std::optional<LocationChanges> toggle(const std::shared_ptr<LocationRowItem>& item, bool favorite) {
        item->setIsFavorite(favorite);
        return favorite ? allSection->move(item, favoriteSection) : favoriteSection->move(item, allSection);
    }

    std::shared_ptr<SectionRowItem> allSection = SectionRowItem::create("All", QImage());
    std::shared_ptr<SectionRowItem> favoriteSection = SectionRowItem::create("Favorites", QImage());
};

class SectionMovesTest : public ::testing::Test {
protected:
    // Runs what the moves left on the main loop, so that it does not carry over into the next
    // test.
    void TearDown() override { platform::MainLoop::drain(); }
};

TEST_F(SectionMovesTest, TheTenMoves) {
    struct Case {
        const char* name;
        std::string all;
        std::string favorites;
        std::string moved;
        std::string expected;
        std::string allAfter;        // the countries of S after, with their regions
        std::string favoritesAfter;  // likewise of D
    };
    // Take Paris from "France:Lyon,Paris" into "France:Toulouse". It leaves index 1 of the one
    // France and enters index 0 of the other, before Toulouse. The first France drops to one
    // region and the second rises to two, so both country rows are updated: S[1,] behind the
    // optimal location, and D[0,]. When Lyon leaves for a new country instead, no removal is
    // reported, because the update of S[1,] already takes the child rows away. Added indexes refer
    // to the list after the move: Lyon and Paris around Nice give [0,2,].
    const Case cases[] = {
        {"country, none in D", "France:Lyon,Paris;Spain:Madrid", "Germany:Berlin", "France",
         "removed S[1,] added D[0,] updated -", "Spain:Madrid", "France:Lyon,Paris;Germany:Berlin"},
        {"country, double-VPN first", "Double:X,Y;France:Lyon", "Austria:Vienna", "Double",
         "removed S[1,] added D[0,] updated -", "France:Lyon", "Double:X,Y;Austria:Vienna"},
        {"country merge, E has 1", "France:Lyon,Paris", "France:Nice", "France",
         "removed S[1,] added - updated D[0,] ", "", "France:Lyon,Nice,Paris"},
        {"country merge, E has 2", "France:Lyon,Paris", "France:Nice,Toulouse;Germany:Berlin", "France",
         "removed S[1,] added D/France[0,2,] updated -", "",
         "France:Lyon,Nice,Paris,Toulouse;Germany:Berlin"},
        {"region, country of 1", "France:Lyon,Paris;Spain:Madrid", "", "Madrid",
         "removed S[2,] added D[0,] updated -", "France:Lyon,Paris", "Spain:Madrid"},
        {"region into E, m != 1, n != 1", "France:Lyon,Nice,Paris", "France:Brest,Toulouse", "Paris",
         "removed S/France[2,] added D/France[1,] updated -", "France:Lyon,Nice",
         "France:Brest,Paris,Toulouse"},
        {"region into E, m != 1, n = 1", "France:Lyon,Nice,Paris", "France:Toulouse", "Lyon",
         "removed S/France[0,] added D/France[0,] updated D[0,] ", "France:Nice,Paris",
         "France:Lyon,Toulouse"},
        {"region into E, m = 1, n != 1", "France:Lyon,Paris", "France:Brest,Toulouse", "Paris",
         "removed S/France[1,] added D/France[1,] updated S[1,] ", "France:Lyon",
         "France:Brest,Paris,Toulouse"},
        {"region into E, m = 1, n = 1", "France:Lyon,Paris", "France:Toulouse", "Paris",
         "removed S/France[1,] added D/France[0,] updated S[1,] D[0,] ", "France:Lyon",
         "France:Paris,Toulouse"},
        {"region, new country, K keeps 2", "France:Lyon,Nice,Paris", "Germany:Berlin", "Nice",
         "removed S/France[1,] added D[0,] updated -", "France:Lyon,Paris", "France:Nice;Germany:Berlin"},
        {"region, new country, K keeps 1", "France:Lyon,Paris", "Germany:Berlin", "Lyon",
         "removed - added D[0,] updated S[1,] ", "France:Paris", "France:Lyon;Germany:Berlin"},
    };
    // Writes a section back in the notation the cases are given in, so the result can be compared
    // as text; an empty section gives "".
    const auto contents = [](const std::shared_ptr<SectionRowItem>& section) {
        std::string text;
        for (const auto& country : section->countries()) {
            text += (text.empty() ? "" : ";") + country->name() + ":";
            for (std::size_t i = 0; i < country->regions().size(); ++i) {
                text += (i == 0 ? "" : ",") + country->regions()[i]->name();
            }
        }
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSections sections(c.all, c.favorites);
        // Has to be captured before the move, since it stands for what the outline still shows.
        auto shadow = OutlineShadow::capture(sections);
        const auto item = sections.find(sections.allSection, c.moved);
        ASSERT_NE(item, nullptr);
        const auto changes = sections.toggle(item, true);
        ASSERT_TRUE(changes.has_value());
        EXPECT_EQ(sections.describe(*changes), c.expected);
        EXPECT_EQ(contents(sections.allSection), c.allAfter);
        EXPECT_EQ(contents(sections.favoriteSection), c.favoritesAfter);
        // The changes are applied with the tree already in its new state, from which the shadow
        // can read the rows to insert.
        EXPECT_TRUE(shadow.apply(*changes, sections));
        EXPECT_EQ(shadow.outline(), OutlineShadow::capture(sections).outline());
    }
}

TEST_F(SectionMovesTest, MovedObjects) {
    {
        TwoSections sections("Spain:Madrid", "");
        const auto spain = sections.allSection->countries()[0];
        sections.toggle(sections.find(sections.allSection, "Madrid"), true);
        // Moving the last region takes the country object along instead of making a new one.
        EXPECT_EQ(sections.favoriteSection->countries(), (std::vector{spain})) << "the same object moves";
    }
    {
        TwoSections sections("France:Lyon,Paris", "");
        const auto france = sections.allSection->countries()[0];
        const auto paris = france->regions()[1];
        sections.toggle(paris, true);
        const auto added = sections.favoriteSection->countries()[0];
        // Paris leaves Lyon behind, so the favourites get a second country object. It equals the
        // first by isEqual, and the region in it is the very object that was moved.
        EXPECT_NE(added, france);
        EXPECT_TRUE(added->isEqual(*france));
        EXPECT_EQ(added->regions(), (std::vector{paris}));
    }
}

TEST_F(SectionMovesTest, NothingMovesForWhatTheSectionDoesNotHold) {
    TwoSections sections("France:Lyon,Paris", "Germany:Berlin");
    const auto before = OutlineShadow::capture(sections).outline();
    // Declared with the base type so that the four pointers can share one initializer list. They
    // are a region from nowhere, a row of the section that is neither country nor region, a
    // country that was never added, and a region held by the other section.
    const std::shared_ptr<LocationRowItem> stranger = makeRegion("Rome", "Rome");
    const std::shared_ptr<LocationRowItem> action = sections.allSection->customActions()[0];
    const std::shared_ptr<LocationRowItem> unlisted =
        makeCountry("Italy", "Italy", {makeRegion("Milan", "Milan")});
    const std::shared_ptr<LocationRowItem> berlin = sections.find(sections.favoriteSection, "Berlin");
    for (const auto& item : {stranger, action, unlisted, berlin}) {
        // Calls move directly instead of toggle, so that the marks of the items stay untouched.
        EXPECT_EQ(sections.allSection->move(item, sections.favoriteSection), std::nullopt)
            << item->identifier();
    }
    EXPECT_EQ(OutlineShadow::capture(sections).outline(), before);
}

// Stars and unstars at random; after each, the changes replayed on the shadow taken before give
// the shadow of the tree after.
TEST_F(SectionMovesTest, ReplayedChangesFollowTheTree) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The seed fixes the run, and the trace names it, so a failing sequence can be repeated.
        std::mt19937 random(seed);
        const auto draw = [&random](std::size_t count) {
            // Gives 0 to count - 1. The count must be at least 1, as the unsigned subtraction
            // would wrap at zero.
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        // The pairs that differ only in case put the sort order to the test: an item has to be
        // found and inserted at one definite index.
        const std::vector<std::string> names{"alpha", "Alpha", "beta", "Gamma", "gamma", "Delta", "Double"};
        const std::vector<std::string> regionNames{"a", "B", "b", "c"};
        std::string all;
        int regionNumber = 0;
        for (const auto& name : names) {
            all += (all.empty() ? "" : ";") + name + ":";
            const auto count = 1 + draw(4);
            for (std::size_t i = 0; i < count; ++i) {
                // Unique identifiers, names that repeat and differ in case.
                all += (i == 0 ? "" : ",") + regionNames[draw(regionNames.size())] +
                       std::to_string(regionNumber++);
            }
        }
        // Country identifiers are their names, so the two cased twins are different countries.
        TwoSections sections(all, "");
        // For even seeds one country is disabled and so not expandable: moves within it must still
        // give changes that can be replayed.
        if (seed % 2 == 0) sections.allSection->countries().back()->setIsEnabled(false);
        for (int step = 0; step < 200; ++step) {
            // With no favourites there is nothing to unstar, so the step is a star; otherwise
            // either is equally likely.
            const bool star = sections.favoriteSection->countries().empty() || draw(2) == 0;
            const auto& from = star ? sections.allSection : sections.favoriteSection;
            // Happens when each country has become a favourite and the draw still asks for a star.
            if (from->countries().empty()) continue;
            const auto& country = from->countries()[draw(from->countries().size())];
            // A pointer of its own: the move may take the country out of the list that the
            // reference above points into.
            std::shared_ptr<LocationRowItem> item = country;
            // Two times in three a region is moved, otherwise the whole country.
            if (draw(3) != 0) item = country->regions()[draw(country->regions().size())];
            // Captured anew for each step, so a mismatch belongs to this step's changes and not to
            // an earlier one.
            auto shadow = OutlineShadow::capture(sections);
            const auto changes = sections.toggle(item, star);
            ASSERT_TRUE(changes.has_value()) << item->identifier();
            // The assertions end the test at the first mismatch, with the changes of that step in
            // the message.
            ASSERT_TRUE(shadow.apply(*changes, sections)) << sections.describe(*changes);
            ASSERT_EQ(shadow.outline(), OutlineShadow::capture(sections).outline())
                << "step " << step << ": " << sections.describe(*changes);
        }
    }
}

}  // namespace
