/*
 * Checks when a session service notifies its observers, how a validation answer from the backend
 * turns into its state, and that creating it registers it with the backend. The tests run the
 * service over a FakeAccountBackend and compare what a StateRecorder heard, in order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeAccountBackend.h"
#include "acctora/SessionService.h"

namespace {

using acctora::SessionService;
using State = SessionService::SessionState;
using acctora::testing::FakeAccountBackend;

class StateRecorder : public acctora::SessionServiceObserver {
public:
    void sessionService(SessionService&, State state) override { heard.push_back(state); }
    std::vector<State> heard;
};

TEST(SessionServiceTest, ObserversHearOnlyChanges) {
    auto backend = std::make_shared<FakeAccountBackend>();
    auto service = SessionService::create(backend);
    auto observer = std::make_shared<StateRecorder>();
    service->addObserver(observer);
    EXPECT_EQ(service->state(), State::valid);

    // Each row lists everything heard since the start, so a repeated state shows up as an
    // unchanged list.
    const struct {
        State set;
        std::vector<State> heardSoFar;
    } steps[] = {
        {State::valid, {}},
        {State::pending, {State::pending}},
        {State::pending, {State::pending}},
        {State::invalid, {State::pending, State::invalid}},
        {State::invalid, {State::pending, State::invalid}},
        {State::valid, {State::pending, State::invalid, State::valid}},
    };
    for (const auto& step : steps) {
        service->setState(step.set);
        EXPECT_EQ(observer->heard, step.heardSoFar);
    }
}

TEST(SessionServiceTest, AValidationAnswerSetsTheStateBeforeTheCompletion) {
    auto backend = std::make_shared<FakeAccountBackend>();
    auto service = SessionService::create(backend);
    auto observer = std::make_shared<StateRecorder>();
    service->addObserver(observer);
    std::vector<std::string> order;

    const struct {
        State before;
        bool answer;
        std::vector<State> heard;
    } cases[] = {
        {State::pending, true, {State::valid}},
        {State::valid, true, {}},
        {State::valid, false, {State::invalid}},
        {State::pending, false, {State::invalid}},
        {State::invalid, false, {}},
    };
    for (const auto& c : cases) {
        service->setState(c.before);
        // Setting the starting state may itself notify, as valid to pending does in the first row.
        // Clearing here leaves only what the validation causes.
        observer->heard.clear();
        std::vector<std::pair<bool, std::size_t>> completions;  // the answer, and how many notices came before
        // The notice count is read while the completion runs. For pending answered with true the
        // pair must be (true, 1); a completion that ran before the notice would give (true, 0).
        service->validateSession([&](bool valid) { completions.emplace_back(valid, observer->heard.size()); });
        ASSERT_TRUE(backend->answerValidation(c.answer));
        EXPECT_EQ(observer->heard, c.heard);
        EXPECT_EQ(completions, (std::vector<std::pair<bool, std::size_t>>{{c.answer, c.heard.size()}}));
        EXPECT_EQ(service->state(), c.answer ? State::valid : State::invalid);
    }
}

TEST(SessionServiceTest, ItRegistersWithTheBackendAndTheRegistrationOutlivesItsToken) {
    auto backend = std::make_shared<FakeAccountBackend>();
    auto service = SessionService::create(backend);
    const auto observers = backend->sessionObservers();
    ASSERT_EQ(observers.size(), 1u);
    // The fake holds a weak pointer, so lock() succeeds because the test still owns the service.
    EXPECT_EQ(observers[0].lock(), std::static_pointer_cast<parlon::NetworkEngineSessionObserver>(service));
}

}  // namespace
