/*
 * Checks sample configurations against the real V2Ray core rather than against expected text. A
 * table entry builds a Configuration, the test encodes it to a file in a temporary folder, and the
 * core is run on that file in its test mode.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "V2RaySamples.h"
#include "V2RayTestSupport.h"
#include "testbed/RunProgram.h"
#include "testbed/TempDir.h"
#include "testbed/TestCertificateAuthority.h"

namespace sorvex::V2RaySettings::test {
namespace {

struct Sample {
    const char* name;
    // Builds the document around a private folder (log files, a domain socket) and a test
    // certificate.
    std::function<Configuration(const std::string& folder, const CertificateLines& lines)> build;
};

// GoogleTest finds this by argument lookup and prints the sample's name instead of its raw bytes.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

class V2RayConformanceTest : public testing::TestWithParam<Sample> {};

// The installed proxy core accepts every document the table builds.
TEST_P(V2RayConformanceTest, TheCoreAcceptsTheDocument) {
    // The folder must outlive the run, since it holds the config file and the paths that the
    // document names.
    const testbed::TempDir folder;
    const testbed::TestCertificateAuthority authority;
    const auto identity = authority.leafIdentity();
    const CertificateLines lines{.certificate = linesOf(identity.chainPEM.front()),
                                 .key = linesOf(identity.privateKeyPEM)};

    const auto text = platform::json::encodeString(GetParam().build(folder.path().string(), lines));
    ASSERT_TRUE(text.has_value()) << text.error().description();
    const auto path = folder.path() / "config.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the core opens it.
    std::ofstream(path) << *text;

    const auto result = testbed::runProgram({TAVRIN_V2RAY_PATH, "-test", "-config", path.string()});
    ASSERT_TRUE(result.has_value()) << result.error();
    std::cout << result->output;
    // Both the exit status and the message are checked, and a failing status prints the document
    // that caused it.
    EXPECT_EQ(result->exitStatus, 0) << *text;
    EXPECT_NE(result->output.find("Configuration OK."), std::string::npos);
}

// The last argument names the tests after the samples, so those names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Documents, V2RayConformanceTest,
    testing::Values(
        Sample{"ProxyDocument",
               [](const std::string&, const CertificateLines&) { return shadowsocksDocument(false); }},
        Sample{"ProxyDocumentOverTLS",
               [](const std::string&, const CertificateLines&) { return shadowsocksDocument(true); }},
        Sample{"EverySection",
               [](const std::string& folder, const CertificateLines&) { return sectionsDocument(folder); }},
        Sample{"EveryTransport", transportsDocument}),
    [](const testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvex::V2RaySettings::test
