#include "TestServerCore.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testbed::detail {

namespace {

// Bookkeeping fields cpp-httplib adds to a request's headers.
bool isBookkeeping(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::string contentTypeOf(const TestResponse& answer) {
    for (const auto& [name, value] : answer.headers) {
        if (strcasecmp(name.c_str(), "Content-Type") == 0) {
            return value;
        }
    }
    // Not a type cpp-httplib compresses: a compressor would hold chunks back.
    return "application/octet-stream";
}

// Shuts down every connection this process accepted on 127.0.0.1:port. cpp-httplib's workers
// wait on a kept connection for the next request until its keep-alive time-out and notice a
// stop only between requests; a connection shut down ends at once. Each descriptor is first
// duplicated, so that the check and the shutdown are about the same socket even if the original
// number is closed and reused meanwhile.
void shutDownAcceptedConnections(int port) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == ::dirfd(folder)) continue;
        const int copy = ::fcntl(static_cast<int>(number), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) continue;
        sockaddr_in local{};
        socklen_t size = sizeof(local);
        sockaddr_in peer{};
        socklen_t peerSize = sizeof(peer);
        const bool accepted = ::getsockname(copy, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
                              local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
                              ::getpeername(copy, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
        if (accepted) ::shutdown(copy, SHUT_RDWR);
        ::close(copy);
    }
    ::closedir(folder);
}

}  // namespace

TestServerCore::TestServerCore(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    if (!server_->is_valid()) {
        throw std::runtime_error("test server: the server could not be set up");
    }
    // Enough threads for a client's parallel connections.
    server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Headers and body go out in two writes: with Nagle the body waits for the client's delayed
    // acknowledgement of the headers, some 40 ms that no real server adds.
    server_->set_tcp_nodelay(true);
    const auto route = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_->Get(".*", route);
    server_->Post(".*", route);
    server_->Put(".*", route);
    server_->Patch(".*", route);
    server_->Delete(".*", route);
    server_->Options(".*", route);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test server: no free port on 127.0.0.1");
    }
    // Connections wait in the listening socket's backlog until the loop runs.
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
}

TestServerCore::~TestServerCore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // A stop before the loop runs is lost (the server is not running yet, so there is nothing to
    // stop) and the loop would then listen forever: wait until it runs, or has already ended.
    while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
    server_->stop();
    // With the listening socket closed no connection comes after these.
    shutDownAcceptedConnections(port_);
    thread_.join();
}

void TestServerCore::on(std::string method, std::string path, TestServer::Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[{std::move(method), std::move(path)}] = std::move(handler);
}

void TestServerCore::onUnmatched(TestServer::Handler handler) {
    std::lock_guard lock(mutex_);
    unmatched_ = std::move(handler);
}

std::vector<RecordedRequest> TestServerCore::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestServerCore::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void TestServerCore::waitUntilStopping() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_; });
}

void TestServerCore::handle(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    recorded.path = request.path;
    if (const auto mark = request.target.find('?'); mark != std::string::npos) {
        recorded.query = request.target.substr(mark + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isBookkeeping(name)) {
            recorded.headers.emplace_back(name, value);
        }
    }
    recorded.body = request.body;
    recorded.remotePort = request.remote_port;

    TestServer::Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        auto found = handlers_.find({request.method == "HEAD" ? "GET" : request.method, request.path});
        handler = found != handlers_.end() ? found->second : unmatched_;
    }
    changed_.notify_all();

    if (!handler) {
        response.status = 404;
        return;
    }
    TestResponse answer = handler(recorded);
    if (answer.hang) {
        waitUntilStopping();
        response.status = 503;
        return;
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        if (!strcasecmp(name.c_str(), "Content-Type") == 0) {
            response.headers.emplace(name, value);
        }
    }
    const std::string contentType = contentTypeOf(answer);
    if (answer.chunks.empty()) {
        response.set_content(answer.body, contentType.c_str());
        return;
    }
    response.set_chunked_content_provider(contentType, [answer = std::move(answer), next = std::size_t{0}](
                                                           std::size_t, httplib::DataSink& sink) mutable {
        if (answer.beforeChunk) {
            answer.beforeChunk(next);
        }
        if (next < answer.chunks.size()) {
            const std::string& chunk = answer.chunks[next++];
            return sink.write(chunk.data(), chunk.size());
        }
        if (answer.dropAfterChunks) {
            return false;
        }
        sink.done();
        return true;
    });
}

}  // namespace testbed::detail
