/*
 * Holds the decoding and encoding rules of the location catalogue and its smaller records. JSON
 * answers are built by helper functions, damaged one way at a time, and decoded; each result is
 * compared with an expected fault kind and coding path, or the value is encoded again and compared
 * with its source. The catalogue is the central case: flat lists of groups, countries and regions,
 * plus a forest whose nodes refer to those entries by id. The coding paths in the tables depend on
 * the positions in the built answers, so reordering an answer means updating its paths.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "codrel/DataResponse.h"
#include "parlon/Location.h"
#include "parlon/LocationAddress.h"
#include "parlon/LocationResponse.h"
#include "parlon/LocationTimestamp.h"
#include "parlon/NodeType.h"
#include "parlon/Region.h"

namespace parlon::test {
namespace {

using Catalogue = std::shared_ptr<const LocationResponse>;

// The id is "2." plus the code, so "de-fra" becomes "2.de-fra", the same id its forest node
// carries. That match is what lets a node be resolved to its region.
Json regionJSON(const std::string& code, const std::string& country) {
    return {{"name", code},      {"region", code},    {"countryCode", country},
            {"id", "2." + code}, {"phrases", {code}}, {"type", 1},
            {"via", ""},         {"target", ""}};
}

// A leaf gets an empty array and still carries the "items" key, because the decoder faults a node
// without it.
Json node(int type, const std::string& id, Json items = Json::array()) {
    return {{"type", type}, {"id", id}, {"items", std::move(items)}};
}

// One section, two countries, three regions: section → country → region.
Json catalogueAnswer() {
    // Positions matter to the tests below: items[0].items[1] is the Netherlands node and
    // locations[2] is nl-ams.
    return {
        {"categories", {{{"name", "All"}, {"logo", "all.png"}, {"id", "0.all"}, {"phrases", {"all"}}}}},
        {"countries",
         {{{"name", "Germany"}, {"code", "DE"}, {"id", "1.DE"}, {"phrases", {"germany"}}},
          {{"name", "Netherlands"}, {"code", "NL"}, {"id", "1.NL"}, {"phrases", {"holland"}}}}},
        {"locations", {regionJSON("de-fra", "DE"), regionJSON("de-ber", "DE"), regionJSON("nl-ams", "NL")}},
        {"items",
         {node(0, "0.all",
               {node(1, "1.DE", {node(2, "2.de-fra"), node(2, "2.de-ber")}),
                node(1, "1.NL", {node(2, "2.nl-ams")})})}},
    };
}

// The "complete" row shows that the untouched answer decodes, so a fault in another row comes from
// that row's change alone. One bad node, however deep, fails the whole catalogue, and the path
// names it by index.
TEST(LocationResponseTest, DecodesTheCatalogueOrFailsAsAWhole) {
    expectFaults<Catalogue>(
        catalogueAnswer(),
        {
            {"complete", [](Json&) {}, std::nullopt},
            {"four empty lists",
             [](Json& a) {
                 // The four keys must be present, but their lists may be empty.
                 for (const char* key : {"categories", "countries", "locations", "items"})
                     a[key] = Json::array();
             },
             std::nullopt},
            {"sections under groups",
             [](Json& a) {
                 // The wire key is "categories" although the decoded accessor is groups(); an
                 // answer that uses the accessor's name is faulted for the missing wire key.
                 a["groups"] = a["categories"];
                 a.erase("categories");
             },
             Fault{Kind::keyNotFound, "categories"}},
            {"leaf without items", [](Json& a) { a["items"][0]["items"][1]["items"][0].erase("items"); },
             Fault{Kind::keyNotFound, "items[0].items[1].items[0].items"}},
            {"country without regions", [](Json& a) { a["items"][0]["items"][1]["items"] = Json::array(); },
             std::nullopt},
            {"node type 3", [](Json& a) { a["items"][0]["items"][0]["type"] = 3; },
             Fault{Kind::dataCorrupted, "items[0].items[0].type"}},
            {"node type as text", [](Json& a) { a["items"][0]["type"] = "1"; },
             Fault{Kind::typeMismatch, "items[0].type"}},
            {"node type negative", [](Json& a) { a["items"][0]["type"] = -1; },
             Fault{Kind::dataCorrupted, "items[0].type"}},
            {"region without via", [](Json& a) { a["locations"][2].erase("via"); },
             Fault{Kind::keyNotFound, "locations[2].via"}},
            {"section logo null", [](Json& a) { a["categories"][0]["logo"] = nullptr; }, std::nullopt},
            {"country code as number", [](Json& a) { a["countries"][1]["code"] = 31; },
             Fault{Kind::typeMismatch, "countries[1].code"}},
            {"not an object", [](Json& a) { a = Json::array(); }, Fault{Kind::typeMismatch, ""}},
        });
}

// The forest's region nodes, in order, resolved to the regions' codes.
std::vector<std::string> regionCodesOf(const LocationResponse& catalogue) {
    // Maps region id to code, for example "2.de-fra" to "de-fra".
    std::map<std::string, std::string> codes;
    for (const auto& region : catalogue.regions()) codes[region.id] = region.region;
    std::vector<std::string> found;
    // A std::function, because the lambda has to call itself by name and captures itself by
    // reference.
    std::function<void(const Relation&)> visit = [&](const Relation& relation) {
        // Parents are visited before their children and siblings in list order, so the result
        // follows the document. A region node whose id is missing from the regions makes at()
        // throw, which fails the test.
        if (relation.type == NodeType::region) found.push_back(codes.at(relation.id));
        for (const auto& child : relation.items) visit(child);
    };
    for (const auto& root : catalogue.forest()) visit(root);
    return found;
}

TEST(LocationResponseTest, EncodesInCodingKeyOrderAndDecodesBack) {
    const auto catalogue = decoded<Catalogue>(catalogueAnswer());
    // decoded() returns a null pointer after a failure, so the test has to stop here before
    // dereferencing it.
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->groups().size(), 1u);
    EXPECT_EQ(catalogue->countries()[1].code, "NL");
    EXPECT_EQ(regionCodesOf(*catalogue), (std::vector<std::string>{"de-fra", "de-ber", "nl-ams"}));

    const auto json = encoded(catalogue);
    // The input was a plain Json object, which sorts its keys, so "countries" before "categories"
    // can only come from the encoder.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"countries", "categories", "items", "locations"}));
    // Converted to plain Json so that member order does not count. The leaf is expected with its
    // empty "items" array written out.
    EXPECT_EQ(Json(json["items"][0]["items"][0]["items"][1]), node(2, "2.de-ber"));
    const auto again = decoded<Catalogue>(Json(json));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(encoded(again), json);
    EXPECT_EQ(regionCodesOf(*again), regionCodesOf(*catalogue));
}

// A forest whose one branch is `levels` nodes deep.
std::string nestedCatalogue(std::size_t levels) {
    // Each level opens one object and one array, so n levels give 2n + 2 nested containers,
    // counting the outer object and its "items" list. One level gives
    // {"type":0,"id":"n","items":[]} inside that list.
    std::string text = R"({"countries":[],"categories":[],"locations":[],"items":[)";
    for (std::size_t level = 0; level < levels; ++level) text += R"({"type":0,"id":"n","items":[)";
    for (std::size_t level = 0; level < levels; ++level) text += "]}";
    // Closes the outer "items" array and then the outer object, with the same two characters that
    // close a level.
    return text + "]}";
}

// The limit is inclusive: exactly kMaxNesting levels decode under a deep guard and one more does
// not. In the last row 20000 levels make 40002 containers, well under the guard of 200000, so the
// forest's own limit has to refuse them.
TEST(LocationResponseTest, BoundsTheForestsNesting) {
    // The kit's own guard, at its default depth, and the forest's limit, under a deeper guard.
    const struct {
        std::size_t levels;
        std::size_t maxDepth;
        bool decodes;
    } cases[] = {
        {3, platform::json::kDefaultMaxDepth, true},
        {Relation::kMaxNesting - 2, platform::json::kDefaultMaxDepth, true},
        {200, platform::json::kDefaultMaxDepth, false},
        {20000, platform::json::kDefaultMaxDepth, false},
        {Relation::kMaxNesting, 20000, true},
        {Relation::kMaxNesting + 1, 20000, false},
        {20000, 200000, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.levels);
        // The text goes straight to decode with the row's depth. The decoded() helper would parse
        // it first and takes no depth.
        const auto catalogue = platform::json::decode<Catalogue>(nestedCatalogue(row.levels), row.maxDepth);
        EXPECT_EQ(catalogue.has_value(), row.decodes);
        if (!catalogue) {
            const auto* error = catalogue.error().as<platform::json::DecodingError>();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind, Kind::dataCorrupted);
            // Only the start of the path is compared, since the level at which decoding stops
            // differs between rows.
            EXPECT_TRUE(error->codingPath.starts_with("items[0].items[0].items[0]")) << error->codingPath;
        }
    }
    // No depth is passed here, so the default applies, and a forest that is too deep inside "data"
    // must fail the envelope as well.
    const auto enveloped =
        platform::json::decode<codrel::DataResponse<Catalogue>>(R"({"data":)" + nestedCatalogue(20000) + "}");
    EXPECT_FALSE(enveloped.has_value());
}

TEST(RegionTest, MadeFromALocationKeepsItsPlaceAndDropsItsRouting) {
    const Location location{.region = "de-fra",
                            .name = "Frankfurt",
                            .description = "Germany, Frankfurt",
                            .priority = 4,
                            .countryCode = "DE",
                            .latitude = "50.1",
                            .longitude = "8.7",
                            .networkLoad = "12",
                            .type = 5,
                            .via = "nl-ams",
                            .target = "de-ber"};
    const Region region = Region::init(location);
    // Built from the location's region code with the "2." prefix, the same form the catalogue's
    // region ids have.
    EXPECT_EQ(region.id, "2.de-fra");
    EXPECT_EQ(region.region, "de-fra");
    EXPECT_EQ(region.name, "Frankfurt");
    EXPECT_EQ(region.countryCode, "DE");
    // The display name becomes the only search phrase; the description is not added.
    EXPECT_EQ(region.phrases, std::vector<std::string>{"Frankfurt"});
    EXPECT_EQ(region.type, 5);
    // The location had "nl-ams" and "de-ber" here; the region made from it starts with both texts
    // empty.
    EXPECT_EQ(region.via, "");
    EXPECT_EQ(region.target, "");
}

Json locationAnswer() {
    return {{"region", "de-fra"},  {"name", "Frankfurt"}, {"description", "Germany"}, {"priority", 1},
            {"countryCode", "DE"}, {"latitude", "50.1"},  {"longitude", "8.7"},       {"networkLoad", "12"},
            {"type", 0},           {"via", "nl-ams"},     {"target", "de-ber"}};
}

// A number of the wrong shape and a value of the wrong type give different kinds: 1.5 for the
// integer priority is dataCorrupted, while 50.1 for the textual latitude is typeMismatch.
TEST(LocationTest, CoordinatesAreTextsAndRoutingIsOptional) {
    expectFaults<Location>(locationAnswer(), {
                                                 {"complete", [](Json&) {}, std::nullopt},
                                                 {"no via and target",
                                                  [](Json& a) {
                                                      // One key is removed and the other set to null, so
                                                      // both ways of leaving out an optional are covered
                                                      // in one row.
                                                      a.erase("via");
                                                      a["target"] = nullptr;
                                                  },
                                                  std::nullopt},
                                                 {"numeric latitude", [](Json& a) { a["latitude"] = 50.1; },
                                                  Fault{Kind::typeMismatch, "latitude"}},
                                                 {"fractional priority", [](Json& a) { a["priority"] = 1.5; },
                                                  Fault{Kind::dataCorrupted, "priority"}},
                                             });
    Json bare = locationAnswer();
    bare.erase("via");
    bare.erase("target");
    const auto location = decoded<Location>(bare);
    EXPECT_EQ(location.via, std::nullopt);
    EXPECT_EQ(location.target, std::nullopt);
    // Absent optionals are left out when encoding, not written as null; otherwise the result would
    // have two more members than the nine in the source.
    EXPECT_EQ(Json(encoded(location)), bare);
    // With both routing keys present, all eleven members are written.
    EXPECT_EQ(encoded(decoded<Location>(locationAnswer())).size(), 11u);
}

TEST(SmallLocationRecordsTest, ReadTheirWireKeysAndTheSectionLogoIsOptional) {
    EXPECT_DOUBLE_EQ(decoded<LocationTimestamp>(R"({"timestamp":1700000000,"user_id":7})").timestamp,
                     1700000000.0);
    // The camel-case spelling does not stand in for "user_id", and the path reports the wire key.
    EXPECT_EQ(faultOf<LocationTimestamp>(R"({"timestamp":1.5,"userId":7})"),
              (Fault{Kind::keyNotFound, "user_id"}));

    const auto addresses = decoded<std::vector<LocationAddress>>(
        R"([{"region":"de","address":"192.0.2.1"},{"region":"nl","address":"h"}])");
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[1].address, "h");
    EXPECT_EQ(encoded(addresses[0]),
              nlohmann::ordered_json::parse(R"({"region":"de","address":"192.0.2.1"})"));

    const auto section = decoded<Group>(R"({"name":"All","id":"0.all","phrases":[]})");
    EXPECT_EQ(section.logo, std::nullopt);
    // A missing logo stays missing on output; no null is written for it.
    EXPECT_EQ(keysOf(encoded(section)), (std::vector<std::string>{"name", "id", "phrases"}));
}

}  // namespace
}  // namespace parlon::test
