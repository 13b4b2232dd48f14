/*
 * Passes calls on to a TestServerCore, which does the serving, and builds URLs from the scheme a
 * derived server hands in. Handlers may be set while requests arrive, since the core guards them
 * with its mutex.
 */
#include "testbed/TestServer.h"

#include "TestServerCore.h"

namespace testbed {

TestServer::TestServer(std::string scheme, std::unique_ptr<detail::TestServerCore> core)
    : scheme_(std::move(scheme)), core_(std::move(core)) {}

TestServer::~TestServer() = default;

void TestServer::on(std::string method, std::string path, Handler handler) {
    core_->on(std::move(method), std::move(path), std::move(handler));
}

void TestServer::onUnmatched(Handler handler) { core_->onUnmatched(std::move(handler)); }

int TestServer::port() const { return core_->port(); }

std::string TestServer::url(std::string_view pathAndQuery, std::string_view host) const {
    // Nothing is put between port and path, so pathAndQuery has to bring its own leading slash.
    return scheme_ + "://" + std::string(host) + ":" + std::to_string(port()) + std::string(pathAndQuery);
}

std::vector<RecordedRequest> TestServer::requests() const { return core_->requests(); }

std::size_t TestServer::requestCount() const { return core_->requests().size(); }

bool TestServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return core_->waitForRequests(count, timeout);
}

}  // namespace testbed
