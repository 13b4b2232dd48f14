#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testbed/TestServer.h"

namespace testbed::detail {

// The cpp-httplib server under a TestServer. Kept out of public headers: cpp-httplib's
// compile flags stay private to this library.
class TestServerCore {
public:
    explicit TestServerCore(std::unique_ptr<httplib::Server> server);
    ~TestServerCore();

    void on(std::string method, std::string path, TestServer::Handler handler);
    void onUnmatched(TestServer::Handler handler);
    int port() const { return port_; }
    std::vector<RecordedRequest> requests() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void waitUntilStopping();

    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    // Set when the listening loop has returned.
    std::atomic<bool> listenEnded_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::pair<std::string, std::string>, TestServer::Handler> handlers_;
    TestServer::Handler unmatched_;
    std::vector<RecordedRequest> requests_;
    bool stopping_ = false;
};

}  // namespace testbed::detail
