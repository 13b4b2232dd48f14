/*
 * Checks what ProvidedLocationsForest makes of a provider's catalogue: a tree of identifiers, and
 * flat lists of sections, countries and regions. The first test sends a table of catalogues
 * through a fake provider and compares the tree and the identifiers in the lists. The second reads
 * the fields of the descriptions after the provider has lost its catalogue. A catalogue that
 * cannot be read gives the same empty forest as one with nothing in it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "placora/ProvidedLocationsForest.h"
#include "placora_testing/PlacoraFakes.h"

namespace placora {
namespace {

using parlon::NodeType;
using parlon::Relation;

// Reduces a list of descriptions to their identifiers in the list's order, so comparing the
// results checks the order too. It is a template because sections, countries and regions have
// description types of their own. The pointers are followed without a check, so none of them may
// be null.
template <class Description>
std::vector<std::string> identifiers(const std::vector<std::shared_ptr<const Description>>& list) {
    std::vector<std::string> found;
    for (const auto& item : list) found.push_back(item->identifier());
    return found;
}

TEST(ProvidedLocationsForestTest, TheCatalogueAsItIs) {
    const parlon::Group withLogo{.name = "Streaming", .logo = "tv.png", .id = "G1", .phrases = {"tv"}};
    const parlon::Group withoutLogo{.name = "All", .logo = std::nullopt, .id = "G2", .phrases = {}};
    const parlon::Country germany{.name = "Germany", .code = "DE", .id = "C1", .phrases = {"deutschland"}};
    const parlon::Country france{.name = "France", .code = "FR", .id = "C2", .phrases = {}};
    // An expectation left out of a row is an empty list and is still compared. The empty and the
    // unreadable catalogue rely on this: both expect no tree and no entries.
    const struct Case {
        const char* name;
        std::shared_ptr<const parlon::LocationResponse> catalogue;  // none: the read fails
        std::vector<Tree> relations = {};
        std::vector<std::string> sections = {}, countries = {}, regions = {};
    } cases[] = {
        {.name = "a section with two countries and no regions",
         .catalogue = parlon::LocationResponse::create(
             {withLogo}, {germany, france}, {},
             {Relation{NodeType::category,
                       "G1",
                       {Relation{NodeType::country, "C1", {}}, Relation{NodeType::country, "C2", {}}}}}),
         .relations = {Tree::node("G1", {Tree::node("C1", {}), Tree::node("C2", {})})},
         .sections = {"G1"},
         .countries = {"C1", "C2"}},
        {.name = "an empty catalogue", .catalogue = parlon::LocationResponse::create({}, {}, {}, {})},
        {.name = "a data file that cannot be read", .catalogue = nullptr},
        {.name = "a region missing from the forest, a group without logo",
         .catalogue = parlon::LocationResponse::create(
             {withoutLogo}, {germany},
             {placora::testing::region("R1", "de-1"), placora::testing::region("R2", "de-2")},
             {Relation{NodeType::category,
                       "G2",
                       {Relation{NodeType::country, "C1", {Relation{NodeType::region, "R1", {}}}}}}}),
         .relations = {Tree::node("G2", {Tree::node("C1", {Tree::node("R1", {})})})},
         .sections = {"G2"},
         .countries = {"C1"},
         .regions = {"R1", "R2"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto provider = std::make_shared<placora::testing::FakeLocationsProvider>();
        provider->setCatalogue(testCase.catalogue);
        // The forest object is a temporary that ends with this statement, so the data it returns
        // has to stand without it.
        const auto forest = ProvidedLocationsForest(provider).provideData();
        // Compares the nesting as well as the identifiers: C1 and C2 have to be children of G1,
        // not nodes beside it.
        EXPECT_EQ(forest.relations, testCase.relations);
        EXPECT_EQ(identifiers(forest.sections), testCase.sections);
        EXPECT_EQ(identifiers(forest.countries), testCase.countries);
        // In the last row R2 is in the catalogue but in none of its relations. The list still has
        // R1 and R2 while the tree holds R1 alone, so the lists follow the catalogue and not the
        // tree.
        EXPECT_EQ(identifiers(forest.regions), testCase.regions);
    }
}

// The descriptions outlive the provider's catalogue: a reload replaces it while the list still shows them.
TEST(ProvidedLocationsForestTest, DescriptionsReadTheirModelsFields) {
    auto provider = std::make_shared<placora::testing::FakeLocationsProvider>();
    // The region's own code, via and target are three different texts, so a description that read
    // one in place of another would fail below.
    parlon::Region region{.name = "Frankfurt",
                          .region = "de-fra",
                          .countryCode = "DE",
                          .id = "R1",
                          .phrases = {"main"},
                          .type = 1,
                          .via = "nl-ams",
                          .target = "de-ber"};
    provider->setCatalogue(parlon::LocationResponse::create(
        {parlon::Group{.name = "All", .logo = std::nullopt, .id = "G", .phrases = {"every"}}},
        {parlon::Country{.name = "Germany", .code = "DE", .id = "C", .phrases = {"deutschland"}}}, {region},
        {}));
    const auto forest = ProvidedLocationsForest(provider).provideData();
    // Takes the catalogue from the provider before a single field is read. The descriptions must
    // by then hold their models themselves.
    provider->setCatalogue(nullptr);
    // Stops the test before the first element is taken from a list that might be empty.
    ASSERT_EQ(forest.regions.size(), 1u);
    const auto& described = *forest.regions[0];
    EXPECT_EQ(described.name(), "Frankfurt");
    EXPECT_EQ(described.phrases(), std::vector<std::string>{"main"});
    EXPECT_EQ(described.countryCode(), "DE");
    EXPECT_EQ(described.region(), "de-fra");
    EXPECT_EQ(described.via(), "nl-ams");
    EXPECT_EQ(described.target(), "de-ber");
    EXPECT_EQ(forest.countries[0]->countryCode(), "DE");
    EXPECT_EQ(forest.countries[0]->name(), "Germany");
    // A group without a logo gives an optional without a value, not an empty text.
    EXPECT_FALSE(forest.sections[0]->logo().has_value());
    EXPECT_EQ(forest.sections[0]->phrases(), std::vector<std::string>{"every"});
}

}  // namespace
}  // namespace placora
