/*
 * Answers each request that the TLS server passes on from a script set for its route, or else from
 * a JSON fixture on disk. Setters fill the scripts from the test's thread while server threads
 * read them, so both sides hold the mutex. The answer is picked under the lock, but waiting,
 * handlers and fixture reading come after the choice. Destruction raises a flag that cuts delays
 * short, then the server member stops first.
 */
#include "testbed/FakeBackend.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testbed {

namespace {

constexpr std::string_view kResetPasswordPrefix = "/auth/reset-password/";

TestResponse toResponse(FakeAnswer answer) {
    return TestResponse{.status = answer.status,
                        .headers = std::move(answer.headers),
                        .body = std::move(answer.body),
                        .chunks = std::move(answer.chunks),
                        .dropAfterChunks = answer.dropAfterChunks,
                        .hang = answer.hang};
}

}  // namespace

FakeBackend::FakeBackend(const TestCertificateAuthority& authority) : FakeBackend(authority.leafIdentity()) {}

FakeBackend::FakeBackend(const TestServerIdentity& identity) : server_(identity) {
    // The callback captures this and uses the mutex and scripts, which are declared before the
    // server and so exist by now.
    server_.onUnmatched([this](const RecordedRequest& recorded) { return answer(recorded); });
}

FakeBackend::~FakeBackend() {
    {
        // The flag is set under the mutex so that a delayed thread cannot test it, miss the
        // notification and then sleep its delay out. The lock is released before waking, as the
        // waiters need it to go on.
        std::lock_guard lock(mutex_);
        isStopping_ = true;
    }
    stopping_.notify_all();
}

std::string FakeBackend::domain() const { return server_.url(""); }

FakeBackend::RouteKey FakeBackend::keyOf(std::string method, std::string_view path) {
    // The token of a reset-password path is the caller's; the route is the same for every one.
    if (path.starts_with(kResetPasswordPrefix)) path = kResetPasswordPrefix;
    return {std::move(method), std::string(path)};
}

FakeBackend::Script& FakeBackend::script(std::string method, std::string_view path) {
    // The caller must hold the mutex. An unknown route gets an empty script, and a known one keeps
    // its other settings, so a delay and an answer can be set in either order.
    return scripts_[keyOf(std::move(method), path)];
}

void FakeBackend::setAnswer(std::string method, std::string path, FakeAnswer answer) {
    std::lock_guard lock(mutex_);
    script(std::move(method), path).fixed = std::move(answer);
}

void FakeBackend::enqueueAnswer(std::string method, std::string path, FakeAnswer answer) {
    std::lock_guard lock(mutex_);
    script(std::move(method), path).queued.push_back(std::move(answer));
}

void FakeBackend::setDelay(std::string method, std::string path, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    script(std::move(method), path).delay = delay;
}

void FakeBackend::setHandler(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    script(std::move(method), path).handler = std::move(handler);
}

std::vector<FakeBackendRequest> FakeBackend::requests() const {
    std::vector<FakeBackendRequest> requests;
    for (const auto& recorded : server_.requests()) requests.push_back(FakeBackendRequest::from(recorded));
    return requests;
}

bool FakeBackend::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return server_.waitForRequests(count, timeout);
}

nlohmann::json FakeBackend::fixture(std::string_view name) {
    const std::string path = std::string(TAVRIN_FAKEBACKEND_FIXTURES) + "/" + std::string(name) + ".json";
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // Parsing without exceptions turns bad text into a discarded value. A missing file leaves
    // empty text, so both failures meet in the one throw below, which names the path.
    auto value = nlohmann::json::parse(text.str(), nullptr, false);
    if (!file || value.is_discarded()) throw std::runtime_error("fake backend: no fixture " + path);
    return value;
}

nlohmann::json FakeBackend::serverInEveryRegion(const nlohmann::json& server) {
    nlohmann::json regions = nlohmann::json::array();
    for (const char* region : {"de-ber", "de-fra", "nl-ams"}) {
        // Pairs that start with a string become an object. The explicit array() keeps the single
        // server a list of one.
        regions.push_back({{"region", region}, {"items", nlohmann::json::array({server})}});
    }
    return regions;
}

// Runs on one of the server's threads per request, so that a delayed route holds up no other.
TestResponse FakeBackend::answer(const RecordedRequest& recorded) {
    const auto request = FakeBackendRequest::from(recorded);
    Handler handler;
    std::optional<FakeAnswer> scripted;
    std::chrono::milliseconds delay{0};
    {
        // Handler and answer are copied or moved out here, so a handler later runs without the
        // lock and may itself script the backend.
        std::lock_guard lock(mutex_);
        if (auto found = scripts_.find(keyOf(recorded.method, recorded.path)); found != scripts_.end()) {
            Script& route = found->second;
            handler = route.handler;
            delay = route.delay;
            // Queued answers are used up one per request, and stay queued while a handler is set.
            // With a fixed A and queued B and C, three requests get B, C and A.
            if (!handler && !route.queued.empty()) {
                scripted = std::move(route.queued.front());
                route.queued.pop_front();
            } else if (!handler) {
                scripted = route.fixed;
            }
        }
    }
    if (delay.count() > 0) {
        std::unique_lock lock(mutex_);
        // Waiting releases the mutex, so other requests go on. The answer was chosen before the
        // wait: scripting the route meanwhile affects later requests only.
        stopping_.wait_for(lock, delay, [this] { return isStopping_; });
    }
    if (handler) return toResponse(handler(request));
    if (scripted) return toResponse(std::move(*scripted));
    // Also reached by a route whose script holds nothing but a delay, which then answers late with
    // its usual fixture.
    if (const auto name = fixtureName(recorded.method, recorded.path, request.json)) {
        try {
            return toResponse(FakeAnswer::json(fixture(*name)));
        } catch (const std::exception& error) {
            // A missing or broken fixture becomes a 500 with the reason as its body, so the
            // exception does not escape into the server's thread.
            return TestResponse{.status = 500, .body = error.what()};
        }
    }
    return TestResponse{.status = 404};
}

}  // namespace testbed
