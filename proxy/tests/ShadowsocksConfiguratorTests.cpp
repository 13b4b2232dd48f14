/*
 * Checks the JSON document the configurator writes for the proxy core, and how it treats the file
 * on disk. Most cases assign a configuration, read the file back from the private home and compare
 * it with a document spelled out by hand. The random inbound tag is taken out first, as it differs
 * between writings. Other cases cover file modes, a write that fails, repeated assignment, the
 * cipher names and the masked password.
 */
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ProxyTestSupport.h"
#include "platform/json/Json.h"
#include "sorvex/ShadowsocksConfigurator.h"

namespace sorvex::test {
namespace {

// The plugin path and host are set whether or not TLS is on, so the document without TLS also
// shows that they are left out of it.
ProxyConfiguration configuration(bool tls) {
    ProxyConfiguration c;
    c.host = "10.20.0.2";
    c.port = 8388;
    c.password = "secret/pass";
    c.isTLSEnabled = tls;
    c.pluginPath = "/ws";
    c.pluginHost = "proxy.test";
    c.security = V2RaySettings::CryptMethod::aes256gcm;
    c.localport = 1080;
    return c;
}

nlohmann::json expectedDocument(bool tls) {
    auto freedom = nlohmann::json::parse(R"({"protocol":"freedom","tag":"transport_layer",
        "mux":{"enabled":true,"concurrency":1},"settings":{"redirect":"10.20.0.2:8388"}})");
    if (tls) {
        freedom["streamSettings"] = nlohmann::json::parse(R"({"network":"ws","security":"tls",
            "tlsSettings":{"serverName":"proxy.test","allowInsecure":false},"wsSettings":{"path":"/ws"}})");
    }
    auto document = nlohmann::json::parse(R"({
        "log":{"loglevel":"info"},
        "stats":{},
        "routing":{"domainStrategy":"IPIfNonMatch",
                   "rules":[{"type":"field","network":"tcp,udp","outboundTag":"protocol_layer"}],
                   "balancers":[]},
        "inbounds":[{"port":"1080","listen":"127.0.0.1","protocol":"socks",
                     "settings":{"auth":"noauth","udp":true}}],
        "outbounds":[{"protocol":"shadowsocks","tag":"protocol_layer","proxySettings":{"tag":"transport_layer"},
                      "mux":{"enabled":false},
                      "settings":{"servers":[{"method":"aes-256-gcm","password":"secret/pass","ota":true,
                                              "address":"10.20.0.2","port":8388}]}}]})");
    document["outbounds"].push_back(freedom);
    return document;
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The written document, and its inbound tag taken out.
std::pair<nlohmann::json, std::string> writtenDocument(const std::filesystem::path& file) {
    auto document = nlohmann::json::parse(readText(file));
    const std::string tag = document["inbounds"][0]["tag"];
    document["inbounds"][0].erase("tag");
    return {document, tag};
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The mask drops the file type and keeps the permission bits: 0100600 for a regular file
    // becomes 0600.
    return status.st_mode & 07777;
}

class ShadowsocksConfiguratorTest : public testing::Test {
protected:
    LoggingHome home_;
};

TEST_F(ShadowsocksConfiguratorTest, WritesTheDocumentWithAndWithoutTLS) {
    const std::regex upperCaseUUID("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    for (const bool tls : {false, true}) {
        ShadowsocksConfigurator configurator;
        const auto written = configurator.setConfiguration(configuration(tls));
        ASSERT_TRUE(written.has_value()) << written.error().description();
        EXPECT_EQ(*written, home_.document());
        EXPECT_EQ(configurator.configurationFileURL(), home_.document());
        const auto text = readText(home_.document());
        // None of the values used here contains a blank or a newline, so one found in the text
        // would come from formatting.
        EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "compact text";
        const auto [document, tag] = writtenDocument(home_.document());
        // Objects compare by content, not by the order of their keys, but types count: the text
        // "1080" does not equal the number 1080.
        EXPECT_EQ(document, expectedDocument(tls)) << "TLS " << tls;
        EXPECT_TRUE(std::regex_match(tag, upperCaseUUID)) << tag;
    }
}

TEST_F(ShadowsocksConfiguratorTest, EachWritingTakesANewInboundTag) {
    ShadowsocksConfigurator configurator;
    ASSERT_TRUE(configurator.setConfiguration(configuration(false)));
    const auto [first, firstTag] = writtenDocument(home_.document());
    ASSERT_TRUE(configurator.setConfiguration(configuration(false)));
    const auto [second, secondTag] = writtenDocument(home_.document());
    EXPECT_EQ(first, second);
    EXPECT_NE(firstTag, secondTag);
}

TEST_F(ShadowsocksConfiguratorTest, EmptyPluginSettingsAreWrittenAsEmptyTexts) {
    auto c = configuration(true);
    c.pluginPath.clear();
    c.pluginHost.clear();
    ShadowsocksConfigurator configurator;
    ASSERT_TRUE(configurator.setConfiguration(c));
    const auto [document, tag] = writtenDocument(home_.document());
    const auto& stream = document["outbounds"][1]["streamSettings"];
    EXPECT_EQ(stream["wsSettings"]["path"], "");
    EXPECT_EQ(stream["tlsSettings"]["serverName"], "");
    // The two ports differ in type: the local one is written as text, the server's as a number.
    EXPECT_TRUE(document["inbounds"][0]["port"].is_string());
    EXPECT_TRUE(document["outbounds"][0]["settings"]["servers"][0]["port"].is_number_integer());
}

TEST_F(ShadowsocksConfiguratorTest, TheFileIsPrivateWholeAndShorterRewritesLeaveNoTail) {
    ShadowsocksConfigurator configurator;
    auto c = configuration(true);
    // With 500 characters against the 11 of the usual password, plus the TLS part, the first
    // document is clearly longer than the one that replaces it.
    c.password = std::string(500, 'p');
    ASSERT_TRUE(configurator.setConfiguration(c));
    ASSERT_TRUE(configurator.setConfiguration(configuration(false)));
    EXPECT_EQ(modeOf(home_.document()), 0600);
    EXPECT_EQ(modeOf(home_.dataFolder()), 0700);
    // Parsing fails on any trailing byte of the longer document.
    EXPECT_EQ(writtenDocument(home_.document()).first, expectedDocument(false));
    for (const auto& entry : std::filesystem::directory_iterator(home_.dataFolder())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "temporary left: " << entry.path();
    }
}

TEST_F(ShadowsocksConfiguratorTest, AFailedWritingIsReturnedAndKeepsTheEarlierFile) {
    ShadowsocksConfigurator configurator;
    ASSERT_TRUE(configurator.setConfiguration(configuration(false)));
    const auto earlier = readText(home_.document());
    ::chmod(home_.dataFolder().c_str(), 0500);
    // As another file-system user the folder is read-only even to a test run as root; the
    // switch holds for this thread only.
    const uid_t previous = ::setfsuid(65534);
    // The write must happen on this thread, between the two switches. Run as root, the test would
    // pass over the 0500 mode without the other user; run as an ordinary user, the switch has no
    // effect and the mode itself stops the write.
    const auto written = configurator.setConfiguration(configuration(true));
    ::setfsuid(previous);
    ::chmod(home_.dataFolder().c_str(), 0700);
    EXPECT_FALSE(written.has_value());
    // After a failed write the object and the file differ: the object already holds the new TLS
    // configuration, while the file keeps the earlier text.
    EXPECT_EQ(configurator.configuration(), configuration(true));
    EXPECT_EQ(readText(home_.document()), earlier);
}

TEST_F(ShadowsocksConfiguratorTest, CreatingWritesNothingAndAnEqualAssignmentWritesAgain) {
    ShadowsocksConfigurator configurator;
    EXPECT_EQ(configurator.configuration(), ProxyConfiguration::empty());
    EXPECT_FALSE(std::filesystem::exists(home_.document()));
    ASSERT_TRUE(configurator.setConfiguration(configuration(false)));
    std::filesystem::remove(home_.document());
    // The value assigned equals the one held, and the file is gone. Skipping the write for an
    // unchanged configuration would leave it missing.
    ASSERT_TRUE(configurator.setConfiguration(configurator.configuration()));
    EXPECT_TRUE(std::filesystem::exists(home_.document()));
}

TEST_F(ShadowsocksConfiguratorTest, EveryCipherIsWrittenByItsName) {
    // Walks the whole enumeration, so a newly added cipher is covered without a change here. The
    // document is built in memory and no file is written.
    for (const auto method : platform::allCases<V2RaySettings::CryptMethod>()) {
        auto c = configuration(false);
        c.security = method;
        const auto document = ShadowsocksConfigurator::document(c);
        const auto json = nlohmann::json::parse(*platform::json::encodeString(document));
        EXPECT_EQ(json["outbounds"][0]["settings"]["servers"][0]["method"], V2RaySettings::rawValue(method));
    }
}

TEST(ProxyConfigurationTest, TheTextFormMasksThePassword) {
    ProxyConfiguration c;
    c.password = "hunter2";
    // The mask must be present as well as the password absent, so a text that merely dropped the
    // field would fail.
    EXPECT_EQ(c.description().find("hunter2"), std::string::npos);
    EXPECT_NE(c.description().find("<masked>"), std::string::npos);
}

}  // namespace
}  // namespace sorvex::test
