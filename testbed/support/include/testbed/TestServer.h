#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/RecordedRequest.h"
#include "testbed/TestResponse.h"

namespace testbed {

namespace detail {
class TestServerCore;
}

// A scripted HTTP server on 127.0.0.1 and a free port, on threads of its own. It records every
// request and answers with the handler registered for the method and path (404 otherwise). It
// stops in its destructor. Made as `HttpTestServer` or `TlsTestServer`.
class TestServer {
public:
    using Handler = std::function<TestResponse(const RecordedRequest&)>;

    virtual ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // For an exact path (percent-decoded); replaces an earlier handler of the same method and path.
    void on(std::string method, std::string path, Handler handler);
    // Answers every request that no exact handler takes (404 without one).
    void onUnmatched(Handler handler);

    int port() const;
    // "<scheme>://<host>:<port><pathAndQuery>".
    std::string url(std::string_view pathAndQuery = "/", std::string_view host = "127.0.0.1") const;

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // True once at least `count` requests arrived.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

protected:
    TestServer(std::string scheme, std::unique_ptr<detail::TestServerCore> core);

private:
    std::string scheme_;
    std::unique_ptr<detail::TestServerCore> core_;
};

}  // namespace testbed
