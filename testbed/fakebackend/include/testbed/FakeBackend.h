#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testbed/FakeAnswer.h"
#include "testbed/FakeBackendRequest.h"
#include "testbed/PinnedBackendBundle.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/TlsTestServer.h"

namespace testbed {

// The backend on 127.0.0.1 and a free port, over HTTPS with the authority's leaf. Every route
// of the API ("/api/…", "/api/v2/…") and of the authorization host ("/auth/…") answers at its
// full path with its fixture; a test scripts a route (method and full path) with, in order of
// precedence, a handler, queued one-off answers, a fixed answer. Reset-password paths, which end
// in a token, all count as "/auth/reset-password/". Unknown paths get 404. It checks nothing:
// rules of later tests come in through handlers. Its events say nothing of locations: a test that
// wants the backend to say that locations and configurations changed, on every events request,
// answers "/api/event/" with the fixture "events-locations-changed".
class FakeBackend {
public:
    using Handler = std::function<FakeAnswer(const FakeBackendRequest&)>;

    explicit FakeBackend(const TestCertificateAuthority& authority);
    // Presents this identity instead, such as a leaf for a deployment's own host names.
    explicit FakeBackend(const TestServerIdentity& identity);
    // Wakes delayed answers so that stopping never waits them out.
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    // "https://127.0.0.1:<port>"
    std::string domain() const;

    void setAnswer(std::string method, std::string path, FakeAnswer answer);
    void enqueueAnswer(std::string method, std::string path, FakeAnswer answer);
    // Holds the route's answers back; other requests are answered meanwhile.
    void setDelay(std::string method, std::string path, std::chrono::milliseconds delay);
    void setHandler(std::string method, std::string path, Handler handler);

    // Every request in order of arrival, unknown paths included.
    std::vector<FakeBackendRequest> requests() const;
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The parsed fixtures/<name>.json; throws when it is missing or not JSON.
    static nlohmann::json fixture(std::string_view name);
    // A server list ("configs" fixture's shape) with this one server in every region the fixtures
    // name, so that whichever location a client picks leads to it.
    static nlohmann::json serverInEveryRegion(const nlohmann::json& server);
    // The fixture a route answers with by default, if the route is known.
    static std::optional<std::string> fixtureName(std::string_view method, std::string_view path,
                                                  const nlohmann::json& body = nullptr);

private:
    using RouteKey = std::pair<std::string, std::string>;
    struct Script {
        Handler handler;
        std::deque<FakeAnswer> queued;
        std::optional<FakeAnswer> fixed;
        std::chrono::milliseconds delay{0};
    };

    static RouteKey keyOf(std::string method, std::string_view path);
    Script& script(std::string method, std::string_view path);
    TestResponse answer(const RecordedRequest& recorded);

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool isStopping_ = false;
    std::map<RouteKey, Script> scripts_;
    // Last: it stops, and its handler threads end, before the state above goes.
    TlsTestServer server_;
};

}  // namespace testbed
