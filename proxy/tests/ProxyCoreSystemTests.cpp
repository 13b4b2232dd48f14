#include <gtest/gtest.h>

#include "ProxyTestSupport.h"
#include "sorvex/ProxyRunner.h"
#include "sorvex/ShadowsocksConfigurator.h"
#include "testbed/RunProgram.h"

namespace sorvex::test {
namespace {

using V2RaySettings::CryptMethod;

ProxyConfiguration configuration(CryptMethod method, bool tls) {
    ProxyConfiguration c;
    c.host = "10.99.0.1";
    c.port = 8388;
    c.password = "password";
    c.security = method;
    c.isTLSEnabled = tls;
    c.pluginPath = "/ws";
    c.pluginHost = "proxy.test";
    c.localport = 1080;
    return c;
}

class ProxyCoreTest : public testing::Test {
protected:
    LoggingHome home_;
};

// The installed core accepts the documents of the three ciphers it knows, with and without TLS.
TEST_F(ProxyCoreTest, TheCoreAcceptsTheDocumentsOfItsCiphers) {
    for (const auto method : {CryptMethod::aes128gcm, CryptMethod::aes256gcm, CryptMethod::chacha20ietfpoly1305}) {
        for (const bool tls : {false, true}) {
            ShadowsocksConfigurator configurator;
            const auto file = configurator.setConfiguration(configuration(method, tls));
            ASSERT_TRUE(file.has_value());
            const auto result = testbed::runProgram({TAVRIN_V2RAY_PATH, "-test", "-config", file->string()});
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(result->exitStatus, 0) << V2RaySettings::rawValue(method) << " TLS " << tls << result->output;
        }
    }
}

// The runner finds the core through the bundle folder of the build and stops at its test run
// when the document names a cipher the core refuses.
TEST_F(ProxyCoreTest, ARefusedCipherEndsTheRunCleanly) {
    const auto runner = ProxyRunner::create();
    ASSERT_TRUE(runner->corePath().has_value());
    ShadowsocksConfigurator configurator;
    const auto file = configurator.setConfiguration(configuration(CryptMethod::aes256cfb, false));
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(runner->run(file->string(), nullptr));
    EXPECT_FALSE(runner->holdsCore());
    EXPECT_FALSE(home_.lines("unknown cipher method").empty());
    EXPECT_TRUE(home_.lines("password").empty()) << "the log shows no secret";
}

}  // namespace
}  // namespace sorvex::test
