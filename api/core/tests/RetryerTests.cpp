/*
 * Checks how AuthorizationRetryer holds requests that met a 401, has one token refresh done for
 * them and then runs or fails them. The tests hand requests over through handOver(), which starts
 * a refresh only when the retryer asks for it. The scripted refresher keeps the completion until
 * finish() supplies a token or none. Runs and failures are recorded by name on the calling thread,
 * so the results can be compared as soon as finish() returns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "parlon/AccessTokenRequest.h"
#include "parlon/AuthorizationRetryer.h"
#include "testbed/Recorder.h"

namespace parlon {
namespace {

// Hands out one refresh at a time; the test ends it.
class ScriptedRefresher : public TokenRefresher {
public:
    void refreshToken(RefreshCompletion completion) override {
        std::lock_guard lock(mutex_);
        completions_.push_back(std::move(completion));
        ++asked_;
    }
    // Takes the completions out under the lock but calls them after releasing it. A completion may
    // run a request that is handed over again and comes back into refreshToken(), which would
    // block on the same mutex. Such a new completion lands in the emptied list and waits for the
    // next finish().
    void finish(const std::optional<std::string>& token) {
        std::vector<RefreshCompletion> taken;
        {
            std::lock_guard lock(mutex_);
            taken = std::exchange(completions_, {});
        }
        for (const auto& completion : taken) completion(token);
    }
    // Counts over the whole test; finish() doesn't reset it.
    int asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<RefreshCompletion> completions_;
    int asked_ = 0;
};

class RetryerTest : public test::LoggedTest {
protected:
    // A request that records each run's token under its name.
    std::shared_ptr<AccessTokenRequest> request(const std::string& name) {
        auto made = AccessTokenRequest::create();
        // No network is involved, so there is no task to return. The hook fires after the run is
        // recorded, while the retryer is still working through its requests.
        made->setExecutionHandler([this, name](const std::string& token) -> ExecutorTask {
            runs_.record(name + ":" + token);
            if (onRun_) onRun_(name);
            return nullptr;
        });
        return made;
    }
    // What the engine does with a 401: hold the request and start the one refresh.
    AuthorizationRetryer::Hold handOver(const std::shared_ptr<AccessTokenRequest>& made, const std::string& name) {
        // The failure callback holds only the name, not the request, so it doesn't keep the
        // request alive. A joined or refused hand-over starts no refresh.
        const auto hold = retryer_->add(made, [this, name] { failures_.record(name); });
        if (hold == AuthorizationRetryer::Hold::mustRefresh) retryer_->refresh();
        return hold;
    }

    std::shared_ptr<ScriptedRefresher> refresher_ = std::make_shared<ScriptedRefresher>();
    std::shared_ptr<AuthorizationRetryer> retryer_ = AuthorizationRetryer::create(refresher_);
    testbed::Recorder<std::string> runs_;
    testbed::Recorder<std::string> failures_;
    std::function<void(const std::string&)> onRun_;
};

TEST_F(RetryerTest, OneRefreshRunsEveryHeldRequestOnceWithTheNewToken) {
    const auto a = request("a");
    const auto b = request("b");
    const auto c = request("c");
    EXPECT_EQ(handOver(a, "a"), AuthorizationRetryer::Hold::mustRefresh);
    EXPECT_EQ(handOver(b, "b"), AuthorizationRetryer::Hold::joined);
    EXPECT_EQ(handOver(c, "c"), AuthorizationRetryer::Hold::joined);
    EXPECT_EQ(refresher_->asked(), 1);

    refresher_->finish("fresh");

    // Held requests run in the order they were handed over, including the one that started the
    // refresh.
    EXPECT_EQ(runs_.values(), (std::vector<std::string>{"a:fresh", "b:fresh", "c:fresh"}));
    EXPECT_EQ(failures_.count(), 0U);
    EXPECT_FALSE(retryer_->isRefreshing());
}

TEST_F(RetryerTest, WithoutATokenEachHeldRequestFailsOnceAndTheRetryerIsIdleAgain) {
    const auto a = request("a");
    const auto b = request("b");
    handOver(a, "a");
    handOver(b, "b");

    refresher_->finish(std::nullopt);

    EXPECT_EQ(failures_.values(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(runs_.count(), 0U);
    const auto log = logText();
    EXPECT_NE(log.find("[AuthorizationRetryer]: Zrada"), std::string::npos);
    // The first and the last match are at the same place only if the word occurs once, although
    // two requests failed.
    EXPECT_EQ(log.find("Zrada"), log.rfind("Zrada")) << "logged more than once";
    // A later 401 asks for a new refresh.
    EXPECT_EQ(handOver(request("c"), "c"), AuthorizationRetryer::Hold::mustRefresh);
    EXPECT_EQ(refresher_->asked(), 2);
}

TEST_F(RetryerTest, AReleasedRequestIsNotRunButStillFailsWhenNoTokenComes) {
    for (const bool tokenComes : {true, false}) {
        SCOPED_TRACE(tokenComes);
        auto gone = request("gone");
        handOver(gone, "gone");
        // Gives up the test's reference while the retryer still has the entry.
        gone.reset();
        refresher_->finish(tokenComes ? std::optional<std::string>("fresh") : std::nullopt);
    }
    EXPECT_EQ(runs_.count(), 0U);
    // Two rounds leave one failure: with a token the released request is silently dropped, without
    // one its callback still reports.
    EXPECT_EQ(failures_.values(), (std::vector<std::string>{"gone"}));
}

// A request handed over while the finished refresh runs its requests must start the next
// refresh, not be emptied away with the finished one's lists.
TEST_F(RetryerTest, AHandOverDuringTheReRunsStartsTheNextRefreshAndRunsOnce) {
    const auto first = request("first");
    const auto late = request("late");
    // Runs inside finish("one"), in the middle of the re-runs. The retryer must already count the
    // first refresh as over, or "late" would join it and wait for a token that has been handed
    // out.
    onRun_ = [&](const std::string& name) {
        if (name == "first") {
            EXPECT_EQ(handOver(late, "late"), AuthorizationRetryer::Hold::mustRefresh);
        }
    };
    handOver(first, "first");

    refresher_->finish("one");
    // The second refresh was requested before finish("one") returned; "late" now waits for the
    // token "two".
    EXPECT_EQ(refresher_->asked(), 2);
    refresher_->finish("two");

    EXPECT_EQ(runs_.values(), (std::vector<std::string>{"first:one", "late:two"}));
    EXPECT_EQ(failures_.count(), 0U);
}

TEST_F(RetryerTest, ARequestRunAgainIsRefusedTheSecondTimeUntilItEnds) {
    const auto a = request("a");
    handOver(a, "a");
    refresher_->finish("fresh");

    // The request has already run with the new token, so another 401 must not start a refresh, or
    // the two could repeat without end.
    EXPECT_EQ(handOver(a, "a"), AuthorizationRetryer::Hold::refused);
    EXPECT_EQ(refresher_->asked(), 1);
    EXPECT_FALSE(retryer_->isRefreshing());

    // A request that ended and is handed over later is a new case.
    retryer_->forget(a->id());
    EXPECT_EQ(handOver(a, "a"), AuthorizationRetryer::Hold::mustRefresh);
}

TEST_F(RetryerTest, AGoneAccessorAsksNothingAndTheRefreshStaysUnderWay) {
    // The retryer doesn't own the refresher, so dropping the fixture's reference leaves it nobody
    // to ask. No answer comes, and the request neither runs nor fails.
    refresher_.reset();
    handOver(request("a"), "a");
    EXPECT_TRUE(retryer_->isRefreshing());
    EXPECT_EQ(runs_.count() + failures_.count(), 0U);
}

}  // namespace
}  // namespace parlon
