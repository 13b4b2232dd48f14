#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/reports/ReportClient.h"
#include "platform/urlsession/URLSession.h"
#include "platform/urlsession/URLSessionConfiguration.h"
#include "testbed/TempDir.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/TlsTestServer.h"
#include "testbed/WaitFor.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct TrailDelegate : CrashDelegate {
    std::vector<CrashAttachment> attachmentsForCrashReport() override {
        ++asked;
        return {{"Footsteps", "[...] <auth>: \"signed in as jo@mail.example.org\""}};
    }
    int asked = 0;
};

// A loopback collector the client's session trusts through the throw-away authority, and two
// records that crashed runs left.
class ReportClientTest : public ::testing::Test {
protected:
    ReportClientTest() {
        for (const char* path : {"/crashes", "/events"}) {
            collector_.on("POST", path,
                          [](const testbed::RecordedRequest&) { return testbed::TestResponse{}; });
        }
        auto configuration = URLSessionConfiguration::ephemeral();
        configuration.setTrustAnchorFile(authority_.root().pemPath.string());
        session_ = URLSession::create(configuration);
        std::ofstream(folder_.path() / "000000000100-7.crash") << "process: 7\nsignal: 11 SIGSEGV\n";
        std::ofstream(folder_.path() / "000000000200-8.crash")
            << "process: 8\nsignal: 6 SIGABRT\nat /home/al/x\n";
    }

    std::shared_ptr<ReportClient> makeClient(std::string key) {
        auto client = ReportClient::create(
            collector_.url("/"), std::move(key), session_, [this](std::string_view) { ++logged_; },
            Redactor("/home/al"));
        client->setCrashDelegate(delegate_);
        client->startAnalytics();
        return client;
    }
    std::size_t recordsLeft() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
    }

    testbed::TempDir folder_;
    testbed::TestCertificateAuthority authority_;
    testbed::TlsTestServer collector_{authority_};
    std::shared_ptr<URLSession> session_;
    std::shared_ptr<TrailDelegate> delegate_ = std::make_shared<TrailDelegate>();
    std::atomic<int> logged_{0};
};

TEST_F(ReportClientTest, WithKeyAndConsentEachRecordIsSentRedactedAndTheNewestCarriesTheTrail) {
    auto client = makeClient("key-1");
    client->setSendingAllowed(true);
    client->sendPendingCrashReports(folder_.path());

    ASSERT_TRUE(collector_.waitForRequests(2));
    const auto requests = collector_.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two go out side by side: take them in the records' order.
    auto first = nlohmann::json::parse(requests[0].body);
    auto second = nlohmann::json::parse(requests[1].body);
    if (first.at("record").get<std::string>() > second.at("record").get<std::string>())
        std::swap(first, second);
    EXPECT_EQ(requests[0].path, "/crashes");
    EXPECT_EQ(requests[0].header("X-Ingestion-Key"), "key-1");
    EXPECT_EQ(first.at("record"), "process: 7\nsignal: 11 SIGSEGV\n");
    EXPECT_TRUE(first.at("attachments").empty());
    EXPECT_EQ(second.at("record"), "process: 8\nsignal: 6 SIGABRT\nat ~/x\n");
    EXPECT_EQ(second.at("attachments"),
              nlohmann::json::parse(
                  R"([{"fileName":"Footsteps","text":"[...] <auth>: \"signed in as <email>\""}])"));
    EXPECT_EQ(delegate_->asked, 1);
    EXPECT_TRUE(testbed::waitFor([&] { return recordsLeft() == 0; }));
}

// Without consent or key the records stay and nothing is sent; the logged refusal shows that the
// decision was taken.
TEST_F(ReportClientTest, WithoutConsentOrKeyRecordsStayAndNothingIsSent) {
    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "no consent" : "no key");
        auto client = makeClient(withKey ? "key-1" : "");
        if (!withKey) client->setSendingAllowed(true);
        const int before = logged_;
        client->sendPendingCrashReports(folder_.path());
        client->trackEvent("dropped", std::nullopt);
        ASSERT_TRUE(testbed::waitFor([&] { return logged_ == before + 1; }));
        EXPECT_EQ(recordsLeft(), 2u);
        EXPECT_EQ(delegate_->asked, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(collector_.requestCount(), 0u);
}

}  // namespace
}  // namespace platform
