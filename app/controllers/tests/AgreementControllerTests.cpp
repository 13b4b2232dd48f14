/*
 * Tests how the agreement controller brings questions from the agreement service to the user. The
 * helper question blocks a worker thread while the sheet is asked on the main queue, so the tests
 * ask from a second thread and keep the main queue running here. They cover a given answer, a
 * missing sheet, an expired wait and a call from the main thread itself, where waiting could never
 * end. The Wi-Fi question is answered through a callback and needs no worker.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/MainLoop.h"
#include "skyvet/WiFiRecord.h"
#include "tavrin/AgreementController.h"
#include "tavrin/AgreementService.h"
#include "tavrin/HelperAgreementService.h"
#include "tavrin/WLANAgreementService.h"
#include "testbed/WaitFor.h"

namespace tavrin {
namespace {

// The main window's sheet: records each question and answers as the test scripts it, or keeps
// the handler for a later answer.
class ScriptedSheet : public HelperAgreementService {
public:
    // With no value set, the sheet stays unanswered and the handler moves to held.
    std::optional<bool> answer;
    std::vector<bool> askedOnMainThread;
    std::function<void(bool)> held;

    void requestHelperPermission(std::function<void(bool)> handler) override {
        // Records the thread rather than just the call, so one vector shows both how often and
        // where the sheet was asked.
        askedOnMainThread.push_back(platform::MainLoop::isMainThread());
        if (answer) {
            handler(*answer);
        } else {
            held = std::move(handler);
        }
    }
};

class ScriptedStatusItem : public WLANAgreementService {
public:
    std::vector<std::string> askedFor;
    void askRule(const std::string& networkName,
                 std::function<void(std::optional<std::string>)> completion) override {
        askedFor.push_back(networkName);
        // Answers before returning, so the test can read the rule straight after asking.
        completion("trusted");
    }
};

class AgreementControllerTest : public ::testing::Test {
protected:
    // Asks on a worker while this thread runs the main queue, as the program's main loop would.
    bool askFromWorker(AgreementController& controller) {
        auto asked = std::async(std::launch::async,
                                [&] { return controller.agreementServiceShouldInstallHelper(*service_); });
        // Polls with a zero timeout, because blocking on the future would stop the main queue that
        // the worker's question needs.
        EXPECT_TRUE(testbed::waitFor(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return asked.get();
    }

    // The tests only pass this service along as the asking party; no question starts from it.
    std::shared_ptr<AgreementService> service_ = AgreementService::create(nullptr);
    std::shared_ptr<ScriptedSheet> sheet_ = std::make_shared<ScriptedSheet>();
};

TEST_F(AgreementControllerTest, TheWorkerGetsTheAnswerTheUserGaveOnTheMainQueue) {
    const struct {
        const char* name;
        bool answer;
    } cases[] = {{"agree", true}, {"decline, Esc or closing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controller = AgreementController::create();
        sheet_->answer = c.answer;
        // The sheet is shared by both cases, so the first case's entry must go before the second
        // is compared with a single one.
        sheet_->askedOnMainThread.clear();
        controller->setHelperAgreementService(sheet_);
        EXPECT_EQ(askFromWorker(*controller), c.answer);
        EXPECT_EQ(sheet_->askedOnMainThread, std::vector<bool>{true});
    }
}

TEST_F(AgreementControllerTest, WithoutAScreenToAskTheAnswerIsNo) {
    const auto controller = AgreementController::create();
    // No sheet has been set on this controller, so the worker must be released with a no.
    EXPECT_FALSE(askFromWorker(*controller));

    // The screen goes away after the question was queued but before it could be shown.
    auto sheet = std::make_shared<ScriptedSheet>();
    controller->setHelperAgreementService(sheet);
    auto asked = std::async(std::launch::async,
                            [&] { return controller->agreementServiceShouldInstallHelper(*service_); });
    // The main queue has not run since the worker started, so the sheet is gone before any
    // question could reach it, however far the worker has come.
    sheet.reset();
    EXPECT_TRUE(testbed::waitFor(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(asked.get());
}

TEST_F(AgreementControllerTest, AnUnansweredSheetReleasesTheWorkerAfterTheBoundAndALateAnswerIsHarmless) {
    // A 50 ms bound keeps the test short, since it has to wait the bound out.
    const auto controller = AgreementController::create(std::chrono::milliseconds(50));
    controller->setHelperAgreementService(sheet_);
    EXPECT_FALSE(askFromWorker(*controller));
    // A held handler proves that the question reached the sheet, so the no came from the bound and
    // not from a missing screen.
    ASSERT_TRUE(sheet_->held);
    // The worker has already left with its answer, so this late yes must find nothing that it
    // still needs.
    sheet_->held(true);
}

TEST_F(AgreementControllerTest, AskedOnTheMainThreadItAnswersNoAtOnceInsteadOfDeadLocking) {
    platform::MainLoop::drain();  // this thread is the main thread
    const auto controller = AgreementController::create();
    // Scripted to agree, so the no below cannot have come from the sheet.
    sheet_->answer = true;
    controller->setHelperAgreementService(sheet_);
    EXPECT_FALSE(controller->agreementServiceShouldInstallHelper(*service_));
    // Runs whatever the call may have queued; the sheet must stay unasked even then.
    platform::MainLoop::drain();
    EXPECT_TRUE(sheet_->askedOnMainThread.empty());
}

TEST_F(AgreementControllerTest, TheWiFiQuestionGoesToTheStatusItemOrIsAnsweredWithNone) {
    const auto controller = AgreementController::create();
    const auto record = skyvet::WiFiRecord::create("id-1");
    record->setName("Cafe Nord");
    std::vector<std::optional<std::string>> answers;
    const auto collect = [&](std::optional<std::string> rule) { answers.push_back(std::move(rule)); };

    // Asked before a status item is set, this must give the empty rule that comes first in the
    // expected answers.
    controller->agreementService(*service_, record, collect);
    const auto statusItem = std::make_shared<ScriptedStatusItem>();
    controller->setWLANAgreementService(statusItem);
    controller->agreementService(*service_, record, collect);

    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt, "trusted"}));
    EXPECT_EQ(statusItem->askedFor, std::vector<std::string>{"Cafe Nord"});
}

}  // namespace
}  // namespace tavrin
