/*
 * Tests how a server record becomes a proxy configuration and how the loader treats answers. The
 * conversion is checked through a table of single changes to a sample record. The loader runs
 * against a fake server access that holds each request until the test answers it by index, so the
 * tests choose the order of answers and can drop the loader before one comes. Completions,
 * reported errors and log lines are recorded and compared.
 */
#include <gtest/gtest.h>

#include "ProxyFakes.h"
#include "ProxyTestSupport.h"
#include "sorvex/ProxyConfigurationLoader.h"
#include "tessary/NetworkErrorHandler.h"

namespace sorvex::test {
namespace {

using V2RaySettings::CryptMethod;

// The accent and family cases show that the password is reversed by grapheme: reversing code
// points would put the accent before its letter and break up the joined family. The cipher in
// capitals shows that names are matched by exact case, and TLS 2 that only 1 switches it on.
TEST(ProxyConfigurationFromRecordTest, TakesEachFieldOfTheRecord) {
    // Some expected strings are split after their last escape, because a hex escape would take a
    // following "a" or "1" as another digit.
    const struct {
        const char* name;
        std::function<void(parlon::ProxyServer&)> change;
        std::function<void(const ProxyConfiguration&)> check;
    } cases[] = {
        {"empty password", [](auto& s) { s.password = ""; }, [](const auto& c) { EXPECT_EQ(c.password, ""); }},
        {"one character", [](auto& s) { s.password = "x"; }, [](const auto& c) { EXPECT_EQ(c.password, "x"); }},
        {"ASCII", [](auto& s) { s.password = "drowssap"; }, [](const auto& c) { EXPECT_EQ(c.password, "password"); }},
        {"e with a combining accent", [](auto& s) { s.password = "ae\xCC\x81"; },
         [](const auto& c) { EXPECT_EQ(c.password, "e\xCC\x81" "a"); }},
        {"family joined by zero-width joiners",
         [](auto& s) { s.password = "1\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA7"; },
         [](const auto& c) { EXPECT_EQ(c.password, "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA7" "1"); }},
        {"known cipher", [](auto& s) { s.encryption = "aes-256-gcm"; },
         [](const auto& c) { EXPECT_EQ(c.security, CryptMethod::aes256gcm); }},
        {"cipher in capitals", [](auto& s) { s.encryption = "AES-256-GCM"; },
         [](const auto& c) { EXPECT_EQ(c.security, CryptMethod::chacha20ietfpoly1305); }},
        {"TLS 1", [](auto& s) { s.pluginTLSEnabled = 1; }, [](const auto& c) { EXPECT_TRUE(c.isTLSEnabled); }},
        {"TLS 2", [](auto& s) { s.pluginTLSEnabled = 2; }, [](const auto& c) { EXPECT_FALSE(c.isTLSEnabled); }},
        {"addresses", [](auto&) {},
         [](const auto& c) {
             EXPECT_EQ(c.host, "10.20.0.2");
             EXPECT_EQ(c.port, 8388);
             EXPECT_EQ(c.pluginPath, "/ws");
             EXPECT_EQ(c.pluginHost, "proxy.test");
             EXPECT_EQ(c.localhost, "127.0.0.1");
             EXPECT_EQ(c.localport, 1180);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so one change does not carry over into the next.
        auto server = sampleProxyServer();
        c.change(server);
        c.check(ProxyConfiguration(server, 1180));
    }
}

class ProxyConfigurationLoaderTest : public testing::Test {
protected:
    // Set in the body, once the recorder that the handler writes to has been built.
    ProxyConfigurationLoaderTest() {
        errors_->setHandler([this](const platform::Error& error) { reported_.record(error.description()); });
    }

    std::shared_ptr<ProxyConfigurationLoader> loader_;
    LoggingHome home_;
    std::shared_ptr<FakeServerAccess> access_ = std::make_shared<FakeServerAccess>();
    std::shared_ptr<tessary::NetworkErrorHandler> errors_ = tessary::NetworkErrorHandler::create();
    testbed::Recorder<std::string> reported_;
    testbed::Recorder<bool> completions_;
    // Records the flag of each completion, so a test can check both how many came and what they
    // said.
    std::function<void(bool)> complete_ = [this](bool stored) { completions_.record(stored); };
};

// The second load fails, yet the record of the first must still be there. The completion's false
// is then the only sign that the record is not from the latest load.
TEST_F(ProxyConfigurationLoaderTest, AFailureAfterASuccessKeepsTheRecordAndReportsEachError) {
    const auto loader = ProxyConfigurationLoader::create(access_, errors_);
    loader->load("de", complete_);
    access_->answer(0, sampleProxyServer());
    loader->load("de", complete_);
    // Two errors in one answer: each goes to the error handler by itself, in order, but the log
    // gets a single line for the whole list.
    access_->answer(1, std::unexpected(std::vector{platform::Error("NSURLErrorDomain", -1009, "offline"),
                                                   platform::Error("NSURLErrorDomain", -1001, "timed out")}));
    EXPECT_EQ(completions_.values(), (std::vector{true, false}));
    ASSERT_TRUE(loader->currentServer().has_value());
    EXPECT_EQ(loader->currentServer()->host, "10.20.0.2");
    EXPECT_EQ(reported_.values(), (std::vector<std::string>{"offline", "timed out"}));
    EXPECT_EQ(home_.lines("[ProxyConfigurationLoader]: Oh no: ").size(), 1u);
}

// A second load does not replace the first one's completion; it only takes over the stored
// identifier.
TEST_F(ProxyConfigurationLoaderTest, TwoLoadsKeepTheSecondIdentifierAndEachAnswerCallsItsOwnCompletion) {
    const auto loader = ProxyConfigurationLoader::create(access_, errors_);
    testbed::Recorder<int> which;
    loader->load("de", [&](bool) { which.record(1); });
    loader->load("fr", [&](bool) { which.record(2); });
    EXPECT_EQ(loader->requestIdentifier(), access_->requests()[1].identifier);
    // Answered in reverse, so the expected order 2, 1 shows that each answer reaches its own
    // completion and not simply the oldest one.
    access_->answer(1, sampleProxyServer());
    access_->answer(0, sampleProxyServer());
    EXPECT_EQ(which.values(), (std::vector{2, 1}));
}

TEST_F(ProxyConfigurationLoaderTest, ARecordPortOutsideSixteenBitsIsAFailedLoad) {
    const auto loader = ProxyConfigurationLoader::create(access_, errors_);
    std::size_t index = 0;
    // One value beyond each end: 70000 is above 65535 and -1 is below 0. Narrowed to sixteen bits
    // they would have passed as 4464 and 65535.
    for (const std::int64_t port : {70000, -1}) {
        SCOPED_TRACE(port);
        auto server = sampleProxyServer();
        server.port = port;
        loader->load("de", complete_);
        access_->answer(index++, server);
        EXPECT_EQ(completions_.values().back(), false);
        // Still empty on the second round too, since neither answer may be stored.
        EXPECT_FALSE(loader->currentServer().has_value());
        EXPECT_EQ(home_.lines("port out of range: " + std::to_string(port)).size(), 1u);
    }
    // A bad port is logged and fails the load, but it is no network error, so the error handler
    // hears nothing.
    EXPECT_EQ(reported_.count(), 0u);
}

// The completion is not called with false either, so a caller that drops its loader must not wait
// for it.
TEST_F(ProxyConfigurationLoaderTest, AnAnswerAfterTheLoaderIsGoneCallsNothing) {
    auto loader = ProxyConfigurationLoader::create(access_, errors_);
    loader->load("de", complete_);
    // Releases the last strong reference. The pending request holds only a weak one, so the loader
    // is gone before the answer comes.
    loader.reset();
    access_->answer(0, sampleProxyServer());
    EXPECT_EQ(completions_.count(), 0u);
}

}  // namespace
}  // namespace sorvex::test
