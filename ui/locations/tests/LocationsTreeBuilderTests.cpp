/*
 * Builds location trees with LocationsTreeBuilder and checks which kind of row each node becomes:
 * region, country or section. Small helpers make region and country descriptions from an
 * identifier and a country code, and most cases pair such a forest with a check on the rows built
 * from it. Two further tests look at the log line for a region without a country and at the shared
 * fixture forest with a favorite handler set. The fixture drains the main loop after each test,
 * and the log test runs inside a private home.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bedrune/Logger.h"
#include "facetta/CountryRowItem.h"
#include "facetta/LocationsTreeBuilder.h"
#include "facetta/RegionRowItem.h"
#include "facetta/SectionRowItem.h"
#include "facetta_testing/LocationFixtures.h"
#include "placora/LocationDescriptions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "testbed/ScopedHome.h"

namespace {

using namespace facetta;
using Fixtures = facetta_testing::LocationFixtures;

// Yields null when the row is of another kind, so a test checks the result against nullptr before
// it reads any field through it.
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<LocationRowItem>& item) {
    return std::dynamic_pointer_cast<T>(item);
}

// Derives all texts from the identifier: "r" gives the name "Name r" and the region code "r-code".
// The identifier is copied because three fields need it, while the other arguments are used once
// and moved. A plain region leaves `via` and `target` empty; a double-VPN one names two other
// regions by identifier.
std::shared_ptr<const placora::RegionDescription> region(std::string id, std::string code,
                                                         std::string via = "", std::string target = "") {
    return placora::describe(parlon::Region{.name = "Name " + id,
                                            .region = id + "-code",
                                            .countryCode = std::move(code),
                                            .id = id,
                                            .phrases = {},
                                            .type = 0,
                                            .via = std::move(via),
                                            .target = std::move(target)});
}

// The code is what ties a region to its country: region("r", "FR") belongs to country("c", "FR")
// and finds none when the only country has "DE".
std::shared_ptr<const placora::CountryDescription> country(std::string id, std::string code) {
    return placora::describe(
        parlon::Country{.name = "Name " + id, .code = std::move(code), .id = id, .phrases = {}});
}

class LocationsTreeBuilderTest : public ::testing::Test {
protected:
    // Runs whatever a test left queued on the main loop, so that it cannot fire during the next
    // test.
    void TearDown() override { platform::MainLoop::drain(); }
};

TEST_F(LocationsTreeBuilderTest, Nodes) {
    // The forest's braces hold the nodes first, the countries third and the regions fourth; the
    // second slot stays empty in these cases. The `build` overload used in the log test takes
    // regions before countries, so the two orders must not be mixed up.
    struct Case {
        const char* name;
        placora::LocationsForest forest;
        std::function<void(const std::vector<std::shared_ptr<LocationRowItem>>&)> check;
    };
    const std::vector<Case> cases{
        {"a node named by a region and a country is a region",
         {{placora::Tree::node("x", {})}, {}, {country("x", "FR")}, {region("x", "FR")}},
         [](const auto& items) {
             // "x" is in both lists, yet it yields one row, and the region wins over the country.
             ASSERT_EQ(items.size(), 1u);
             EXPECT_NE(as<RegionRowItem>(items[0]), nullptr);
         }},
        {"an unknown identifier is a section of its own",
         {{placora::Tree::node("mystère", {})}, {}, {}, {}},
         [](const auto& items) {
             const auto section = as<SectionRowItem>(items.at(0));
             ASSERT_NE(section, nullptr);
             // The node's text survives only as the upper-cased name, accented letters included.
             EXPECT_EQ(section->name(), "MYSTÈRE");
             // The row does not reuse the node's identifier but gets one of 36 characters.
             EXPECT_NE(section->identifier(), "mystère");
             EXPECT_EQ(section->identifier().size(), 36u);
             // The optional is filled but holds a null image, which is not the same as having no
             // icon at all.
             ASSERT_TRUE(section->icon().has_value());
             EXPECT_TRUE(section->icon()->isNull());
         }},
        {"a country with a non-region child has no regions",
         {{placora::Tree::node("c", {placora::Tree::node("r", {}), placora::Tree::node("other", {})})},
          {},
          {country("c", "FR")},
          {region("r", "FR")}},
         [](const auto& items) {
             const auto country = as<CountryRowItem>(items.at(0));
             ASSERT_NE(country, nullptr);
             // One child that is not a region empties the whole list: "r" is a known region of FR
             // and is still left out.
             EXPECT_TRUE(country->regions().empty());
         }},
        {"a double-VPN region whose target is missing is a plain region",
         {{placora::Tree::node("d", {})},
          {},
          {country("c", "FR")},
          {region("v", "FR"), region("d", "FR", "v", "gone")}},
         [](const auto& items) {
             // "d" goes via "v", which exists, to "gone", which does not. Without its target it
             // loses the custom icon and the target identifier, but its own code FR still leads to
             // "Name c".
             const auto double_ = as<RegionRowItem>(items.at(0));
             ASSERT_NE(double_, nullptr);
             EXPECT_FALSE(double_->alwaysUseCustomIcon());
             EXPECT_EQ(double_->targetIdentifier(), std::nullopt);
             EXPECT_EQ(double_->countryName(), "Name c");
         }},
        {"a region without a country keeps an empty country name",
         {{placora::Tree::node("r", {})}, {}, {country("c", "DE")}, {region("r", "FR")}},
         [](const auto& items) {
             const auto lone = as<RegionRowItem>(items.at(0));
             ASSERT_NE(lone, nullptr);
             EXPECT_EQ(lone->countryName(), "");
             // The definition joins country name and region name with " - ", so an empty country
             // name leaves the separator at the front.
             EXPECT_EQ(lone->definition(), " - Name r");
         }},
    };
    // A failed ASSERT inside a check returns from that lambda only, so the later cases still run;
    // the trace tells which case failed. An empty result read with `at(0)` throws instead and ends
    // the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto forest = c.forest;
        c.check(LocationsTreeBuilder().build(forest));
    }
}

// The log of a private home, on for the test and reset after it.
struct ScopedLog {
    // The `home` member is constructed before this body runs and destroyed after the destructor's
    // body, so both resets and the switching on of the log happen while the private home is in
    // place.
    ScopedLog() {
        platform::UserDefaults::resetForTesting();
        bedrune::Logger::resetForTesting();
        bedrune::Logger::makeLogging(true);
    }
    ~ScopedLog() {
        bedrune::Logger::resetForTesting();
        platform::UserDefaults::resetForTesting();
    }
    // Reads the file afresh on each call and counts a line once, however often the text occurs in
    // it. The path is dereferenced unchecked, so logging must be on. A file that cannot be opened
    // counts as 0.
    std::size_t linesWith(const std::string& text) const {
        std::ifstream file(*bedrune::Logger::shared()->filePath());
        std::size_t count = 0;
        for (std::string line; std::getline(file, line);)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    testbed::ScopedHome home;
};

TEST_F(LocationsTreeBuilderTest, ARegionWithoutACountryIsKeptAndLoggedOnce) {
    ScopedLog log;
    // "r" wants FR and finds only the DE country, while "s" has its match, so just one of the two
    // rows gives cause for a log line.
    const auto items =
        LocationsTreeBuilder().build({placora::Tree::node("r", {}), placora::Tree::node("s", {})},
                                     {region("r", "FR"), region("s", "DE")}, {country("c", "DE")}, {});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(log.linesWith("[LocationsTreeBuilder]: Region r has no country FR"), 1u);
    // Counting the bare prefix as well proves that the line about "r" is the builder's only one,
    // and that "s" logged nothing.
    EXPECT_EQ(log.linesWith("[LocationsTreeBuilder]"), 1u);
}

TEST_F(LocationsTreeBuilderTest, TheFixtureForest) {
    LocationsTreeBuilder builder;
    // The builder asks this handler by region identifier, so only Lyon comes out as a favorite. It
    // has to be set before `build`.
    builder.regionIsFavoriteHandler = [](const std::string& id) { return id == Fixtures::lyon; };
    const auto items = builder.build(Fixtures::forest());
    ASSERT_EQ(items.size(), 4u);
    const auto france = as<CountryRowItem>(items[0]);
    ASSERT_NE(france, nullptr);
    ASSERT_EQ(france->regions().size(), 2u);
    EXPECT_FALSE(france->regions()[0]->isFavorite());
    EXPECT_TRUE(france->regions()[1]->isFavorite());
    // Paris comes before Lyon here, so the builder does not sort regions by name.
    EXPECT_EQ(france->regions()[0]->definition(), "France - Paris");
    EXPECT_TRUE(france->icon().has_value()) << "the flag of FR";

    const auto doubleVPN = as<CountryRowItem>(items[3]);
    ASSERT_NE(doubleVPN, nullptr);
    ASSERT_EQ(doubleVPN->regions().size(), 3u);
    const auto& frde = doubleVPN->regions()[0];
    EXPECT_TRUE(frde->alwaysUseCustomIcon());
    EXPECT_EQ(frde->targetIdentifier(), std::string(Fixtures::berlin));
    EXPECT_TRUE(frde->icon().has_value()) << "the double flag of DE over FR";
    // The target needs to be a known region but not to have a country. That sets Atlantis apart
    // from the "gone" target above, which turned its region into a plain one.
    EXPECT_TRUE(doubleVPN->regions()[1]->alwaysUseCustomIcon()) << "Atlantis is a region, if of no country";
    EXPECT_EQ(doubleVPN->regions()[1]->targetIdentifier(), std::string(Fixtures::atlantis));
    EXPECT_FALSE(doubleVPN->regions()[2]->alwaysUseCustomIcon());

    // Asked for a single region, the builder answers an unknown identifier with null, whereas
    // `build` turns an unknown node into a section.
    EXPECT_EQ(builder.regionItem("nowhere", Fixtures::forest().regions, Fixtures::forest().countries),
              nullptr);
}

}  // namespace
