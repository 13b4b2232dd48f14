/*
 * Checks how the helper's installed version is judged and how installing and uninstalling choose
 * between the running helper and an elevator. The fake helper scripts the replies, a temporary
 * root stands in for the file system, and the fake elevator records what it was asked to run. A
 * test builds its communicator first, then sets the replies, and finally compares the answers
 * given with the elevator's runs. An unrelated kill switch query is often used to wait until
 * earlier work has been handled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helper/HelperCommunicator.h"
#include "helper/protocol/HelperInfoMarker.h"
#include "helper_testing/FakeHelper.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace {

using bedrune::ComparisonResult;
using helper::testing::FakeHelper;
using Json = nlohmann::ordered_json;

// An elevator that records what it would run and answers as scripted.
class FakeElevator : public helper::Elevator {
public:
    explicit FakeElevator(std::expected<bool, helper::HelperAuthorizationError> result) : result_(std::move(result)) {}
    std::expected<bool, helper::HelperAuthorizationError> run(const std::filesystem::path&,
                                                             const std::vector<std::string>& arguments) override {
        // Only the first argument is kept, which is the action, such as "install" or "remove". The
        // list must not be empty, since front() needs an element.
        runs.record(arguments.front());
        return result_;
    }
    testbed::Recorder<std::string> runs;

private:
    std::expected<bool, helper::HelperAuthorizationError> result_;
};

constexpr const char* kToken = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

class InstallationTest : public ::testing::Test {
protected:
    // Builds the communicator and replaces elevator_, so a test has to call this before it looks
    // at the elevator's runs. The first argument is what the elevator will answer each time.
    // Passing false for installed leaves the root without a helper program, as if it had already
    // been removed.
    std::shared_ptr<helper::HelperCommunicator> communicator(std::expected<bool, helper::HelperAuthorizationError> result,
                                                             bool installed = true) {
        elevator_ = std::make_shared<FakeElevator>(std::move(result));
        if (installed) {
            const auto program = root_.path() / "usr/local/libexec/tavrin-helper/tavrin-helper";
            // The file's content does not make it a real helper; what counts for these tests is
            // that something exists at the installed path.
            std::filesystem::create_directories(program.parent_path());
            std::ofstream(program) << "installed";
        }
        return helper::HelperCommunicator::create(
            "com.tavrin.macos.helper",
            {.socketPath = helper_.socket(),
             .helperCopy = std::filesystem::path(TAVRIN_HELPER_PROGRAM),
             .root = root_.path(),
             .createElevator = [elevator = elevator_]() -> std::expected<std::shared_ptr<helper::Elevator>,
                                                                           helper::HelperAuthorizationError> {
                 // The communicator gets the same elevator that the fixture keeps, so its runs can
                 // be read from the test.
                 return elevator;
             }});
    }

    FakeHelper helper_;
    testbed::TempDir root_;
    std::shared_ptr<FakeElevator> elevator_;
};

// Turns a callback operation into a returned list: it runs the operation, waits for at least the
// given number of answers and returns all those recorded so far. Callers must name T, as it cannot
// be deduced from a lambda.
template <class T>
std::vector<T> completions(const std::function<void(std::function<void(T)>)>& operation, std::size_t atLeast = 1) {
    testbed::Recorder<T> recorder;
    operation([&recorder](T value) { recorder.record(value); });
    EXPECT_TRUE(recorder.waitForCount(atLeast));
    return recorder.values();
}

TEST_F(InstallationTest, InstalledVersionIsComparedNumericallyWithTheCopysMarker) {
    // The expected version is read from the program itself, so the test keeps working when the
    // version changes.
    const auto copyVersion = helper::protocol::readHelperVersion(TAVRIN_HELPER_PROGRAM);
    ASSERT_TRUE(copyVersion.has_value());
    const auto subject = communicator(true);
    struct Case {
        std::string installed;
        ComparisonResult expected;
    };
    // The result places the installed version relative to the copy. An added zero makes the last
    // number ten times larger, so against a copy at 1.2 an installed 1.20 counts as newer and
    // gives descending.
    for (const auto& row : {Case{.installed = *copyVersion, .expected = ComparisonResult::orderedSame},
                            Case{.installed = *copyVersion + "0", .expected = ComparisonResult::orderedDescending},
                            Case{.installed = "", .expected = ComparisonResult::orderedAscending}}) {
        SCOPED_TRACE(row.installed);
        helper_.answer("getVersion:", row.installed);
        const auto state = completions<std::optional<ComparisonResult>>(
            [&](auto done) { subject->obtainHelperState(std::move(done)); });
        ASSERT_EQ(state.size(), 1u);
        EXPECT_EQ(state[0], row.expected);
    }
}

TEST_F(InstallationTest, NoHelperGivesNoStateExactlyOnce) {
    const auto subject = helper::HelperCommunicator::create(
        "com.tavrin.macos.helper", {.socketPath = root_.path() / "missing.sock",
                                    .helperCopy = std::filesystem::path(TAVRIN_HELPER_PROGRAM),
                                    .root = root_.path(),
                                    .createElevator = nullptr});
    testbed::Recorder<std::optional<ComparisonResult>> states;
    subject->obtainHelperState([&states](auto state) { states.record(state); });
    ASSERT_TRUE(states.waitForCount(1));
    // Anything late arrives before a later answer on the same queue.
    testbed::Recorder<std::optional<bool>> flush;
    subject->isKillSwitchEnabled([&flush](std::optional<bool> value) { flush.record(value); });
    ASSERT_TRUE(flush.waitForCount(1));
    // Comparing the whole list checks the value and the count at once: a single entry, holding no
    // state.
    EXPECT_EQ(states.values(), std::vector<std::optional<ComparisonResult>>{std::nullopt});
}

TEST_F(InstallationTest, ApplicationVersionComesFromTheCopysMarker) {
    // No copy is named here, yet the version still has to match the one in the helper program's
    // marker.
    const auto withCopy = helper::Blesser::create({}, {}, "com.tavrin.macos.helper", {});
    EXPECT_EQ(withCopy->applicationHelperVersion(), helper::protocol::readHelperVersion(TAVRIN_HELPER_PROGRAM));
    const auto plain = root_.path() / "not-a-helper";
    // This file has the marker's name followed by JSON, but its version is a number and not a
    // string; the result must be no version at all.
    std::ofstream(plain) << "TAVRIN_HELPER_INFO{\"CFBundleVersion\":3}";
    const auto without = helper::Blesser::create({}, {}, "com.tavrin.macos.helper",
                                                 {.socketPath = std::nullopt, .helperCopy = plain, .root = std::nullopt,
                                                  .createElevator = nullptr});
    EXPECT_EQ(without->applicationHelperVersion(), std::nullopt);
}

TEST_F(InstallationTest, HeldTokenInstallsWithoutAnElevator) {
    const auto subject = communicator(true);
    helper_.answer("getAuthorizationRight:", kToken);
    subject->setup();
    // Waiting for the call makes sure that the token request has reached the helper before the
    // query below is sent. The query's answer then comes after the token's, so the permissions are
    // settled when they are read.
    ASSERT_TRUE(helper_.calls().waitForCount(1));
    helper_.answer("isKillSwitchEnabled:", false);
    completions<std::optional<bool>>([&](auto done) { subject->isKillSwitchEnabled(std::move(done)); });
    EXPECT_TRUE(subject->hasPermissions());

    helper_.answer("installFromBundleWithToken:completion:", true);
    // The elevator would also have answered true, so the result alone proves little; the run count
    // and the last call's argument show that the token was used.
    EXPECT_EQ(completions<bool>([&](auto done) { subject->install(std::move(done)); }), std::vector<bool>{true});
    EXPECT_EQ(elevator_->runs.count(), 0u);
    EXPECT_EQ(helper_.calls().values().back().arguments, Json::array({kToken}));
}

TEST_F(InstallationTest, EmptyTokenLeavesNoPermissionsAndInstallUsesTheElevator) {
    const auto subject = communicator(true);
    helper_.answer("getAuthorizationRight:", "");
    subject->setup();
    helper_.answer("isKillSwitchEnabled:", false);
    completions<std::optional<bool>>([&](auto done) { subject->isKillSwitchEnabled(std::move(done)); });
    EXPECT_FALSE(subject->hasPermissions());
    // The true comes from the elevator, because no reply is scripted for an install through the
    // helper.
    EXPECT_EQ(completions<bool>([&](auto done) { subject->install(std::move(done)); }), std::vector<bool>{true});
    EXPECT_EQ(elevator_->runs.values(), std::vector<std::string>{"install"});
    // An install through the elevator leaves the communicator with permissions that it did not
    // have before.
    EXPECT_TRUE(subject->hasPermissions());
}

TEST_F(InstallationTest, RefusedSuicideGivesFalseAndRemovesNothing) {
    const auto subject = communicator(true);
    helper_.answer("suicide:", false);
    // The elevator is set to succeed, so false together with no runs shows that the helper's
    // refusal ended the uninstall before any removal.
    EXPECT_EQ(completions<bool>([&](auto done) { subject->uninstall(std::move(done)); }), std::vector<bool>{false});
    EXPECT_EQ(elevator_->runs.count(), 0u);
}

TEST_F(InstallationTest, RemovalAnsweringFalseGivesFalse) {
    const auto subject = communicator(false);
    helper_.answer("suicide:", true);
    EXPECT_EQ(completions<bool>([&](auto done) { subject->uninstall(std::move(done)); }), std::vector<bool>{false});
    // The helper agreed and the removal was tried, so the false answer comes from the elevator.
    EXPECT_EQ(elevator_->runs.values(), std::vector<std::string>{"remove"});
}

TEST_F(InstallationTest, DropRightAfterTheSuicideReplyCompletesAndRemovesOnce) {
    const auto subject = communicator(true);
    // The connection drops straight after the reply, so both the reply and the close could try to
    // finish the uninstall. Just one completion and one removal may result.
    helper_.answer("suicide:", true, FakeHelper::Action::replyThenClose);
    testbed::Recorder<bool> done;
    subject->uninstall([&done](bool value) { done.record(value); });
    ASSERT_TRUE(done.waitForCount(1));
    // Whatever the close would still do has happened once a new command is answered.
    helper_.answer("isKillSwitchEnabled:", false);
    completions<std::optional<bool>>([&](auto answer) { subject->isKillSwitchEnabled(std::move(answer)); });
    EXPECT_EQ(done.values(), std::vector<bool>{true});
    EXPECT_EQ(elevator_->runs.values(), std::vector<std::string>{"remove"});
}

TEST_F(InstallationTest, HelperGoneAfterSuicideNeedsNoElevator) {
    // The elevator would succeed, but no program lies under the root, so there is nothing left to
    // remove once the helper has agreed.
    const auto subject = communicator(true, false);
    helper_.answer("suicide:", true);
    EXPECT_EQ(completions<bool>([&](auto done) { subject->uninstall(std::move(done)); }), std::vector<bool>{true});
    EXPECT_EQ(elevator_->runs.count(), 0u);
}

}  // namespace
