#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "bedrune_testing/InMemorySensitiveStringStorage.h"
#include "parlon/SessionService.h"
#include "platform/power/PowerEventSource.h"
#include "testbed/FakeTokenIssuer.h"

namespace parlon::test {

// What the session service told its observer, in order: the states and "tokens".
class RecordingSessionObserver : public SessionServiceObserver {
public:
    void sessionService(SessionService&, SessionServiceState state) override {
        events_.record(description(state));
    }
    void sessionServiceDidUpdateTokens(SessionService&) override { events_.record("tokens"); }

    std::vector<std::string> events() const { return events_.values(); }

private:
    testbed::Recorder<std::string> events_;
};

// A session service over the real request manager and the fake backend, whose identity routes
// issue tokens; the trusted time is the local clock (no sources). Logging is on, and no token
// the backend issued may reach the log.
class SessionTest : public LoggedTest {
protected:
    SessionTest() { observerToken_ = service_->addObserver(observer_); }
    void TearDown() override { expectLogWithout(issuer_.issued()); }

    static double now() {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    std::string validToken() {
        auto text = testbed::FakeTokenIssuer::token(now() + 3600);
        extra_.push_back(text);
        return text;
    }
    std::string expiredToken() {
        auto text = testbed::FakeTokenIssuer::token(now() - 60);
        extra_.push_back(text);
        return text;
    }

    // An access-gated request for the user whose runs record the token they were given.
    std::shared_ptr<AccessTokenRequest> gatedRequest(const Results<IdentityResponse>& results) {
        auto request = AccessTokenRequest::create();
        request->setExecutionHandler([weak = std::weak_ptr<RequestManager>(manager_), id = request->id(),
                                      runs = runs_, completion = results.completion()](const std::string& token) {
            runs->record({id, token});
            const auto live = weak.lock();
            return live ? live->me(token, id, completion) : nullptr;
        });
        return request;
    }

    // A request of the kind whose runs only record their token and start nothing.
    template <class Kind>
    static std::shared_ptr<Kind> recordingRequest(std::shared_ptr<testbed::Recorder<std::string>> runs) {
        auto request = Kind::create();
        request->setExecutionHandler([runs](const std::string& token) -> ExecutorTask {
            runs->record(token);
            return nullptr;
        });
        return request;
    }

    std::size_t refreshRequests() const {
        std::size_t count = 0;
        for (const auto& request : backend_.requests()) count += request.path == "/auth/refresh-token/";
        return count;
    }

    testbed::FakeBackend backend_{authority()};
    testbed::FakeTokenIssuer issuer_{backend_};
    std::shared_ptr<bedrune::InMemorySensitiveStringStorage> storage_ = bedrune::InMemorySensitiveStringStorage::create();
    std::shared_ptr<TokensProvider> provider_ =
        TokensProvider::create(storage_, {}, BaseTimeProvider::kDefaultWait, platform::PowerEventSource::create());
    std::shared_ptr<RequestManager> manager_ = requestManager(backend_);
    std::shared_ptr<SessionService> service_ = SessionService::create(provider_, manager_);
    std::shared_ptr<RecordingSessionObserver> observer_ = std::make_shared<RecordingSessionObserver>();
    std::shared_ptr<bedrune::ObservationToken> observerToken_;
    // Each gated run's request and token, in run order.
    using Run = std::pair<RequestId, std::string>;
    std::shared_ptr<testbed::Recorder<Run>> runs_ = std::make_shared<testbed::Recorder<Run>>();
    std::vector<std::string> extra_;
};

}  // namespace parlon::test
