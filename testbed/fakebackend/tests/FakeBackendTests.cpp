/*
 * Drives the fake backend over real requests from a URL session that trusts the test authority.
 * The fixture's start sends a request and returns a future, and send waits on that future for
 * tests that need one answer at a time. The tests check which answer wins for a route, what the
 * backend records of each request, and that a delayed route leaves the others free.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/urlsession/URLSession.h"
#include "platform/urlsession/URLSessionConfiguration.h"
#include "testbed/FakeBackend.h"

namespace testbed {
namespace {

// Status 0 means that no reply came within send's time limit, and -1 that the request ended
// without a response.
struct Reply {
    int status = 0;
    nlohmann::json json;
};

class FakeBackendTest : public ::testing::Test {
protected:
    // Without the authority's root as trust anchor, the session would refuse the certificate that
    // the backend gets from the same authority.
    FakeBackendTest() {
        auto configuration = platform::URLSessionConfiguration::ephemeral();
        configuration.setTrustAnchorFile(authority_.root().pemPath.string());
        session_ = platform::URLSession::create(std::move(configuration));
    }

    // Starts a request; the future holds the status and the parsed body (null when not JSON).
    std::future<Reply> start(const std::string& method, const std::string& path,
                             const std::string& body = "") {
        platform::URLRequest request(*platform::URL::parse(backend_.domain() + path));
        request.setHTTPMethod(method);
        if (!body.empty()) request.setHTTPBody(std::vector<std::uint8_t>(body.begin(), body.end()));
        // Shared with the callback, which runs after this function has returned.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        session_
            ->dataTask(request,
                       [promise](auto bytes, auto response, auto) {
                           Reply reply{.status = response ? response->statusCode() : -1, .json = nullptr};
                           if (bytes)
                               reply.json =
                                   nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
                           // A discarded value is not equal to null, so it is turned into null for
                           // the tests to compare.
                           if (reply.json.is_discarded()) reply.json = nullptr;
                           promise->set_value(std::move(reply));
                       })
            ->resume();
        return future;
    }

    Reply send(const std::string& method, const std::string& path, const std::string& body = "") {
        auto future = start(method, path, body);
        // The limit makes a missing answer fail the test through status 0 instead of hanging it.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return Reply{};
        return future.get();
    }

    // Declared before the backend, which is built from it; members are destroyed in reverse, so
    // the session goes first and the authority last.
    TestCertificateAuthority authority_;
    FakeBackend backend_{authority_};
    std::shared_ptr<platform::URLSession> session_;
};

TEST_F(FakeBackendTest, AnswersKnownRoutesFromTheirFixtures) {
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        // Empty for the 404 cases, where the status is checked and the body is not.
        std::optional<std::string> fixture;
    };
    const Case cases[] = {
        {"POST", "/api/v2/config/?fields=udp,wg", "", 200, "configs"},
        {"GET", "/api/v2/default/", "", 200, "defaults"},
        {"POST", "/auth/login/", R"({"email":"a@b.test"})", 200, "identity"},
        {"POST", "/auth/reset-password/a%2Fb", R"({"password":"x"})", 200, "message"},
        {"POST", "/api/server/", R"({"region":"de-fra"})", 200, "vpn-server"},
        {"POST", "/api/server/", R"({"region":"de-fra","publicKey":"k"})", 200, "wireguard-server"},
        {"GET", "/api/location/", "", 404, std::nullopt},
        {"POST", "/api/nowhere/", "", 404, std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.method + " " + item.path);
        const Reply reply = send(item.method, item.path, item.body);
        EXPECT_EQ(reply.status, item.status);
        if (item.fixture) {
            EXPECT_EQ(reply.json, FakeBackend::fixture(*item.fixture));
        }
    }
    // Requests without a route are recorded too, so the count covers all eight cases, the two 404s
    // included.
    EXPECT_EQ(backend_.requests().size(), std::size(cases));
}

// Queued answers are used up in order, here 500 and then 503, before the fixed answer takes over.
// The fixed one is not used up: the third and fourth requests both get it.
TEST_F(FakeBackendTest, HandlerThenQueuedThenFixedAnswers) {
    backend_.setAnswer("POST", "/api/me/", FakeAnswer::json({{"fixed", true}}, 201));
    backend_.enqueueAnswer("POST", "/api/me/", FakeAnswer::json({{"first", true}}, 500));
    backend_.enqueueAnswer("POST", "/api/me/", FakeAnswer{.status = 503, .body = "", .headers = {}});
    EXPECT_EQ(send("POST", "/api/me/").status, 500);
    EXPECT_EQ(send("POST", "/api/me/").status, 503);
    EXPECT_EQ(send("POST", "/api/me/").json, nlohmann::json({{"fixed", true}}));
    EXPECT_EQ(send("POST", "/api/me/").status, 201);

    // One answer is left in the queue on purpose, so that a 202 below shows the handler coming
    // before the queue, and a 500 would show the opposite.
    backend_.enqueueAnswer("POST", "/api/me/", FakeAnswer::json({{"queued", true}}, 500));
    backend_.setHandler("POST", "/api/me/", [](const FakeBackendRequest& request) {
        return FakeAnswer::json({{"echo", request.json}}, 202);
    });
    const Reply handled = send("POST", "/api/me/", R"({"n":1})");
    EXPECT_EQ(handled.status, 202);
    EXPECT_EQ(handled.json, nlohmann::json({{"echo", {{"n", 1}}}}));
}

TEST_F(FakeBackendTest, RecordsEveryRequestInOrderWithItsJsonBody) {
    send("POST", "/api/event/complete/", R"({"ids":[17,18]})");
    send("POST", "/api/device/alive/", "not json");
    // No route is needed for this check: the path has no GET row in the table, yet the request is
    // recorded with its query.
    send("GET", "/api/v2/config/?fields=wg");
    ASSERT_TRUE(backend_.waitForRequests(3));
    const auto requests = backend_.requests();
    // An ASSERT, because the indexing below would read past the end if a request were missing.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/event/complete/");
    EXPECT_EQ(requests[0].json, nlohmann::json({{"ids", {17, 18}}}));
    // A body that does not parse gives null JSON, while the raw text stays available in body.
    EXPECT_TRUE(requests[1].json.is_null());
    EXPECT_EQ(requests[1].body, "not json");
    EXPECT_TRUE(requests[2].json.is_null());
    // The query is kept apart from the path and without its question mark.
    EXPECT_EQ(requests[2].query, "fields=wg");
}

// A delayed route holds up no other request, and stopping does not wait the delay out.
TEST_F(FakeBackendTest, DelayedRouteHoldsUpNoOther) {
    // Five minutes is far beyond the 20 seconds that send waits, so a backend serving requests one
    // by one would give the second request status 0.
    backend_.setDelay("POST", "/api/location/", std::chrono::minutes(5));
    auto delayed = start("POST", "/api/location/");
    // Makes sure that the delayed request has reached the backend before the second is sent;
    // otherwise the second could pass without any overlap.
    ASSERT_TRUE(backend_.waitForRequests(1));
    EXPECT_EQ(send("POST", "/api/location/list/").status, 200);
    // A wait of zero only polls: the delayed request must still be open after the other was
    // answered.
    EXPECT_EQ(delayed.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    session_.reset();
}

}  // namespace
}  // namespace testbed
