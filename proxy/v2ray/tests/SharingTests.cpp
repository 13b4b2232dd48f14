#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "V2RaySamples.h"
#include "V2RayTestSupport.h"

namespace sorvex::V2RaySettings::test {
namespace {

template <class T, class... Arguments>
concept MadeByCreate = requires(Arguments... arguments) {
    T::create(arguments...);
};

// A class whose protocol is fixed offers no base `create` with a protocol of the caller's choice;
// the two that only reading makes offer none at all.
static_assert(MadeByCreate<Outbound, ProtocolType> && MadeByCreate<ShadowsocksOutbound>);
static_assert(!MadeByCreate<ShadowsocksOutbound, ProtocolType> &&
              !MadeByCreate<FreedomOutbound, ProtocolType>);
static_assert(!MadeByCreate<SocksInbound, std::string, ProtocolType>);
static_assert(!MadeByCreate<ShadowsocksInbound, std::string, ProtocolType> &&
              !MadeByCreate<ShadowsocksInbound>);
static_assert(!MadeByCreate<SocksOutbound, ProtocolType> && !MadeByCreate<SocksOutbound>);

Configuration readDocument(const Json& json) {
    auto document = platform::json::decode<Configuration>(json.dump());
    if (!document) throw std::runtime_error(document.error().description());
    return *document;
}

Json withoutSettings(Json json) {
    json.erase("settings");
    return json;
}

TEST(V2RaySharingTest, ListElementsWriteTheirSettingsAndReadBackAsBaseObjects) {
    const Configuration document = shadowsocksDocument(false);
    const Json json = written(document);
    // Each element writes its own class's "settings" beside the base keys, in one object.
    EXPECT_EQ(json["inbounds"][0]["protocol"], "socks");
    EXPECT_EQ(json["inbounds"][0]["settings"], Json::parse(R"({"auth":"noauth","udp":true})"));
    EXPECT_EQ(json["outbounds"][0]["protocol"], "shadowsocks");
    EXPECT_EQ(json["outbounds"][0]["settings"]["servers"].size(), 1u);
    EXPECT_EQ(json["outbounds"][1]["settings"], Json::parse(R"({"redirect":"192.0.2.10:8388"})"));

    const Configuration read = readDocument(json);
    ASSERT_EQ(read.inbounds->size(), 1u);
    ASSERT_EQ(read.outbounds->size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<SocksInbound>(read.inbounds->front()), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<ShadowsocksOutbound>(read.outbounds->front()), nullptr);

    const Json again = written(read);
    EXPECT_EQ(again["inbounds"][0], withoutSettings(json["inbounds"][0]));
    EXPECT_EQ(again["outbounds"][0], withoutSettings(json["outbounds"][0]));
    EXPECT_EQ(again["outbounds"][1], withoutSettings(json["outbounds"][1]));
}

TEST(V2RaySharingTest, CopiesOfADocumentShareTheirInboundsAndOutbounds) {
    const Configuration original = shadowsocksDocument(false);
    Configuration copy = original;
    copy.inbounds->front()->setTag("changed through the copy");
    copy.outbounds->back()->setMux(Outbound::Mux{.enabled = false});
    copy.log.loglevel = Log::Level::debug;

    const Json first = written(original);
    const Json second = written(copy);
    EXPECT_EQ(first["inbounds"][0]["tag"], "changed through the copy");
    EXPECT_EQ(first["inbounds"], second["inbounds"]);
    EXPECT_EQ(first["outbounds"][1]["mux"], Json::parse(R"({"enabled":false})"));
    // The sections themselves are values.
    EXPECT_EQ(first["log"]["loglevel"], "info");
    EXPECT_EQ(second["log"]["loglevel"], "debug");
}

TEST(V2RaySharingTest, EveryNewObjectHasItsOwnTagUntilOneIsRead) {
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const std::string tags[] = {
        Outbound::create(ProtocolType::socks)->tag(),
        Outbound::create(ProtocolType::socks)->tag(),
        Inbound::create("1080", ProtocolType::socks)->tag(),
        ShadowsocksOutbound::create()->tag(),
        FreedomOutbound::create({})->tag(),
        SocksInbound::create({}, "1080")->tag(),
    };
    for (const std::string& tag : tags) EXPECT_TRUE(std::regex_match(tag, uuid)) << tag;
    EXPECT_EQ(std::set<std::string>(std::begin(tags), std::end(tags)).size(), std::size(tags));

    auto read = platform::json::decode<std::shared_ptr<Outbound>>(
        std::string_view(R"({"protocol":"freedom","tag":"direct","mux":{"enabled":false}})"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)->tag(), "direct");
}

}  // namespace
}  // namespace sorvex::V2RaySettings::test
