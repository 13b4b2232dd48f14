/*
 * Checks that the availability communicator passes account events and session changes on to the
 * right places. Test sources post events and session states by hand; the communicator reacts by
 * calling the user service, updating the shared environment, notifying its observers and writing
 * log lines. The tests read those effects from the fake backend's operations, the captured logs
 * and an observer's list. They check the effects right after each post, without waiting, so they
 * rely on the reactions running within the post.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeAccountBackend.h"
#include "acctora/SessionService.h"
#include "acctora/UserService.h"
#include "tavrin/AvailabilityCommunicator.h"
#include "tessary/Environment.h"
#include "tessary/NetworkErrorHandler.h"
#include "testbed/LogCapture.h"

namespace tavrin {
namespace {

using acctora::SessionServiceState;
using tessary::SessionState;

// Stands in for the events monitor: a post hands the whole batch to each registered observer in
// one call.
class EventsSource : public bedrune::Observable<parlon::EventsObserver>, public parlon::EventsMonitoring {
public:
    void post(const std::vector<parlon::Event>& events) {
        notifyObservers([&](parlon::EventsObserver& observer) { observer.eventsMonitor(*this, events); });
    }
};

// Sends any chosen session state without driving the real service, which is passed along only
// because the observer call needs a reference to one.
class SessionSource : public bedrune::Observable<acctora::SessionServiceObserver> {
public:
    explicit SessionSource(std::shared_ptr<acctora::SessionService> service) : service_(std::move(service)) {}
    void post(SessionServiceState state) {
        notifyObservers(
            [&](acctora::SessionServiceObserver& observer) { observer.sessionService(*service_, state); });
    }

private:
    std::shared_ptr<acctora::SessionService> service_;
};

// Implements both interfaces, unlike SilentObserver, so the two together show that session states
// reach just the observers that can take them.
class AvailabilityObserver : public AvailabilityCommunicatorObserver, public APIAvailabilityObserver {
public:
    void applicationStateDidChange(tessary::ApplicationState state) override {
        heard.push_back(state.sessionState);
    }
    std::vector<SessionState> heard;
};

// Observes the communicator without caring for the session.
class SilentObserver : public AvailabilityCommunicatorObserver {};

// Takes the type as a plain number, so that a test can also build one the communicator does not
// know, such as 7.
parlon::Event event(std::int64_t type, std::string name) {
    parlon::Event event;
    event.type = parlon::EventType(type);
    event.name = std::move(name);
    return event;
}

class AvailabilityCommunicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        communicator->setUserService(users);
        communicator->setEventsMonitor(firstEvents);
        communicator->setSessionService(firstSessions);
    }
    // The environment's state is shared by the whole process, so a pending or invalid session left
    // by one test would leak into the next.
    void TearDown() override { tessary::Environment::updateState(SessionState::valid); }

    // Counts the backend calls with exactly this name; "me" is the user being reloaded and
    // "logout" the user being signed out.
    std::size_t count(const std::string& operation) const {
        std::size_t found = 0;
        for (const auto& name : backend->operations()) found += name == operation ? 1 : 0;
        return found;
    }

    testbed::LogCapture logs;
    std::shared_ptr<acctora::testing::FakeAccountBackend> backend =
        std::make_shared<acctora::testing::FakeAccountBackend>();
    std::shared_ptr<acctora::UserService> users =
        acctora::UserService::create(backend, backend, tessary::NetworkErrorHandler::create());
    std::shared_ptr<acctora::SessionService> sessionService = acctora::SessionService::create(backend);
    std::shared_ptr<EventsSource> firstEvents = std::make_shared<EventsSource>();
    std::shared_ptr<EventsSource> secondEvents = std::make_shared<EventsSource>();
    std::shared_ptr<SessionSource> firstSessions = std::make_shared<SessionSource>(sessionService);
    std::shared_ptr<SessionSource> secondSessions = std::make_shared<SessionSource>(sessionService);
    std::shared_ptr<AvailabilityCommunicator> communicator = AvailabilityCommunicator::create();
};

// Of the four events only types 1 and 2 reload the user, hence two "me" calls. All four get a
// handling line, including type 7, which gets an extra line as unknown.
TEST_F(AvailabilityCommunicatorTest, AccountEventsReloadTheUserAndOthersOnlyLog) {
    // An empty batch must leave no trace, not even a log line.
    firstEvents->post({});
    EXPECT_TRUE(logs.lines("[AvailabilityCommunicator]").empty());

    firstEvents->post(
        {event(1, "subscription"), event(2, "slots"), event(3, "locations"), event(7, "future")});
    EXPECT_EQ(count("me"), 2u);
    const auto handled = logs.lines("[AvailabilityCommunicator]: Handling API Event: ");
    ASSERT_EQ(handled.size(), 4u);
    EXPECT_NE(handled[2].find("Handling API Event: locations"), std::string::npos);
    const auto unknown = logs.lines("[AvailabilityCommunicator]: Unknown event with type: ");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_TRUE(unknown[0].ends_with("Unknown event with type: 7"));
}

TEST_F(AvailabilityCommunicatorTest, SessionChangesReachTheEnvironmentAndTheObserversThatListen) {
    const auto listening = std::make_shared<AvailabilityObserver>();
    const auto silent = std::make_shared<SilentObserver>();
    communicator->addObserver(silent);
    communicator->addObserver(listening);

    firstSessions->post(SessionServiceState::pending);
    EXPECT_EQ(tessary::Environment::applicationState().sessionState, SessionState::pending);
    EXPECT_EQ(listening->heard, std::vector<SessionState>{SessionState::pending});
    // A pending session keeps the user.
    EXPECT_EQ(count("logout"), 0u);
    // The wording is the same for every state: a pending session is also logged under "Session is
    // valid".
    EXPECT_EQ(logs.lines("[AvailabilityCommunicator]: Session is valid: pending").size(), 1u);

    firstSessions->post(SessionServiceState::invalid);
    EXPECT_EQ(count("logout"), 1u);
    EXPECT_EQ(listening->heard, (std::vector<SessionState>{SessionState::pending, SessionState::invalid}));
}

// Each source is set twice to show that a repeated set does not register the communicator a second
// time. The first sources then post into nothing, so one event gives one log line and one reload.
TEST_F(AvailabilityCommunicatorTest, AReplacedSourceIsLeftSoNothingArrivesTwice) {
    communicator->setEventsMonitor(secondEvents);
    communicator->setEventsMonitor(secondEvents);
    communicator->setSessionService(secondSessions);
    communicator->setSessionService(secondSessions);

    firstEvents->post({event(1, "old")});
    secondEvents->post({event(1, "new")});
    EXPECT_EQ(logs.lines("Handling API Event: ").size(), 1u);
    EXPECT_EQ(count("me"), 1u);

    firstSessions->post(SessionServiceState::pending);
    secondSessions->post(SessionServiceState::pending);
    EXPECT_EQ(logs.lines("Session is valid: ").size(), 1u);

    // Setting null detaches the current source without putting another in its place, so the count
    // stays at 1.
    communicator->setEventsMonitor(nullptr);
    secondEvents->post({event(1, "after")});
    EXPECT_EQ(logs.lines("Handling API Event: ").size(), 1u);
}

// The fixture gives up its user service while the communicator still has it set. If the
// communicator kept it alive, the slots event would show up as "me" and the invalid session as
// "logout"; the empty operations list rules out both.
TEST_F(AvailabilityCommunicatorTest, AGoneUserServiceOnlyLogs) {
    users.reset();
    firstEvents->post({event(2, "slots")});
    firstSessions->post(SessionServiceState::invalid);
    EXPECT_EQ(backend->operations(), std::vector<std::string>{});
    EXPECT_EQ(logs.lines("Handling API Event: slots").size(), 1u);
}

}  // namespace
}  // namespace tavrin
