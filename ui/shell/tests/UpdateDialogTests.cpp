/*
 * Checks that an update offer gets one answer, however the dialog is left. The controller is
 * tested first against a recording view, then through the real widget with clicks, keys and
 * closing, and last after its widget has been destroyed. Replies are recorded along with the
 * skipped version in the preferences store at that moment, so the tests prove the order of storing
 * and answering as well as the final values. The store and the user defaults behind it are shared
 * within a test, which is why loops over cases clear them first.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facetta/ApplicationPreferences.h"
#include "facetta/HoverButton.h"
#include "facetta/Localized.h"
#include "facetta/UpdateDialogController.h"
#include "facetta/UpdateDialogWidget.h"
#include "platform/defaults/UserDefaults.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::UpdateDialogContent;
using facetta::UpdateDialogController;
using platform::UpdateChoice;
using Kind = UpdateDialogContent::Kind;

// Stands in for the dialog and keeps what the controller sends it. Contents are copied in order,
// so a test can look back at one that was since replaced, and dismissals are counted apart from
// them because replacing content isn't a dismissal.
class RecordingUpdateView : public facetta::UpdateDialogView {
public:
    void present(const UpdateDialogContent& content) override { shown.push_back(content); }
    void dismiss() override { ++dismissals; }

    std::vector<UpdateDialogContent> shown;
    int dismissals = 0;
};

// An appcast item where only the version differs between tests; the messages are checked for that
// string.
platform::AppcastItem release(std::string version) {
    platform::AppcastItem item;
    item.build = 42;
    item.version = std::move(version);
    item.url = "https://updates.tavrin.test/tavrin.deb";
    return item;
}

// Gives each test empty user defaults in a home of its own. The reset in the destructor body runs
// before the members are destroyed, so the scoped home is still in place at that point.
class UpdateDialogTest : public ::testing::Test {
protected:
    UpdateDialogTest() { platform::UserDefaults::resetForTesting(); }
    ~UpdateDialogTest() override { platform::UserDefaults::resetForTesting(); }

    // The reply records each answer together with the skipped version the store holds by then,
    // which is what the updater reads when the session ends.
    std::function<void(UpdateChoice)> recordingReply() {
        // The store is read when the reply is called, not when it is made. If the controller
        // answered before storing a skip, the recorded string would be empty and the comparison
        // would fail. The lambda captures the fixture, so it must not be called after the test
        // ends.
        return [this](UpdateChoice choice) { answers.push_back({choice, store->updateSkippedVersion()}); };
    }

    struct Answer {
        UpdateChoice choice;
        std::string skippedAtAnswer;
        // Lets a whole vector of answers be compared at once, which checks their number, order and
        // contents together.
        bool operator==(const Answer&) const = default;
    };

    // Declared before the store so that the store is built when the home is already in place and
    // destroyed while it still is.
    testbed::ScopedHome home;
    std::shared_ptr<facetta::ApplicationPreferences> store =
        std::make_shared<facetta::ApplicationPreferences>();
    std::vector<Answer> answers;
};

TEST_F(UpdateDialogTest, EachAnswerToAnOfferRepliesOnceAndOnlySkipStoresTheVersionFirst) {
    const struct {
        const char* name;
        void (UpdateDialogController::*action)();
        UpdateChoice choice;
        const char* skipped;
        int dismissals;  // closing hides the dialog itself
    } cases[] = {
        {"install", &UpdateDialogController::didClickInstall, UpdateChoice::install, "", 1},
        {"skip", &UpdateDialogController::didClickSkip, UpdateChoice::skipThisVersion, "2.4.1", 1},
        {"later", &UpdateDialogController::didClickLater, UpdateChoice::later, "", 1},
        {"close", &UpdateDialogController::didClose, UpdateChoice::later, "", 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The skip case leaves 2.4.1 in the store; without this the later case after it would read
        // that value where it expects an empty one.
        store->setUpdateSkippedVersion("");
        answers.clear();
        auto view = std::make_shared<RecordingUpdateView>();
        auto controller = UpdateDialogController::create(store);
        controller->setView(view);

        controller->showUpdateFound(release("2.4.1"), recordingReply());
        ASSERT_EQ(view->shown.size(), 1u);
        EXPECT_EQ(view->shown[0].kind, Kind::offer);
        EXPECT_EQ(view->shown[0].title, facetta::localized("update.available.title"));
        EXPECT_TRUE(view->shown[0].message.contains("2.4.1")) << view->shown[0].message.toStdString();
        EXPECT_TRUE(controller->isOfferOpen());

        (controller.get()->*each.action)();
        (controller.get()->*each.action)();
        // The action has now run twice and a close follows, yet only the first call may answer:
        // the offer is closed by then, so the rest find nothing to reply to.
        controller->didClose();
        EXPECT_EQ(answers, (std::vector<Answer>{{each.choice, each.skipped}}));
        EXPECT_EQ(store->updateSkippedVersion(), each.skipped);
        EXPECT_FALSE(controller->isOfferOpen());
        // Each click dismisses the view, even with no offer left, while didClose never does.
        // Install gives 2 * 1 = 2, with the extra didClose adding nothing; close gives 2 * 0 = 0.
        EXPECT_EQ(view->dismissals, 2 * each.dismissals);
    }
}

// An update session waits for its answer: whatever replaces an open offer answers it first.
TEST_F(UpdateDialogTest, AnythingShownOverAnOpenOfferAnswersItLater) {
    auto view = std::make_shared<RecordingUpdateView>();
    auto controller = UpdateDialogController::create(store);
    controller->setView(view);
    std::vector<std::string> order;

    controller->showUpdateFound(release("2.4.1"), [&](UpdateChoice choice) {
        order.push_back(choice == UpdateChoice::later ? "first later" : "first other");
    });
    controller->showUpdateFound(release("2.5.0"), [&](UpdateChoice choice) {
        order.push_back(choice == UpdateChoice::install ? "second install" : "second other");
    });
    // The second offer has already answered the first with later, before anyone touched a button,
    // and its own reply is still waiting.
    EXPECT_EQ(order, std::vector<std::string>{"first later"});
    ASSERT_EQ(view->shown.size(), 2u);
    EXPECT_TRUE(view->shown[1].message.contains("2.5.0"));
    controller->didClickInstall();
    EXPECT_EQ(order, (std::vector<std::string>{"first later", "second install"}));

    controller->showUpdateFound(release("2.6.0"), recordingReply());
    controller->showUpdateError("The update feed could not be read <b>");
    controller->showUpToDate();
    // The error answers the open 2.6.0 offer with later. The up-to-date notice then replaces an
    // error, which has no reply, so there is still a single answer.
    EXPECT_EQ(answers, (std::vector<Answer>{{UpdateChoice::later, ""}}));
    // Three offers, one error and one up-to-date notice, so the two notices are at indexes 3 and
    // 4.
    ASSERT_EQ(view->shown.size(), 5u);
    // The markup in the text is there to show that the controller hands the message on unchanged,
    // neither stripped nor escaped.
    EXPECT_EQ(view->shown[3], (UpdateDialogContent{Kind::error, facetta::localized("update.error.title"),
                                                   QStringLiteral("The update feed could not be read <b>")}));
    EXPECT_EQ(view->shown[4],
              (UpdateDialogContent{Kind::upToDate, facetta::localized("update.up_to_date.title"),
                                   facetta::localized("update.up_to_date.message")}));
    // A notice has nothing to answer: its button only closes it, and skip stores nothing.
    controller->didClickDone();
    controller->didClickSkip();
    // One dismissal each from didClickInstall, didClickDone and didClickSkip. The replaced
    // contents added none, since the view stays up and is only given something new to present.
    EXPECT_EQ(view->dismissals, 3);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(store->updateSkippedVersion(), "");
}

// The dialog's buttons and Esc, offscreen.
class UpdateDialogWidgetTest : public UpdateDialogTest {
protected:
    // Base members are built first, so the store exists when the controller is created with it.
    // One widget serves a whole test, so looping over cases also checks that the dialog can be
    // shown again after it was closed.
    facetta::UpdateDialogWidget widget{UpdateDialogController::create(store)};
};

TEST_F(UpdateDialogWidgetTest, TheOffersButtonsAndEscReachTheControllerAndSkipWritesTheStore) {
    const struct {
        const char* name;
        std::function<void(facetta::UpdateDialogWidget&)> press;
        UpdateChoice choice;
        const char* skipped;
    } cases[] = {
        {"install", [](auto& w) { QTest::mouseClick(w.installButton(), Qt::LeftButton); },
         UpdateChoice::install, ""},
        {"skip", [](auto& w) { QTest::mouseClick(w.skipButton(), Qt::LeftButton); },
         UpdateChoice::skipThisVersion, "3.0.2"},
        {"later", [](auto& w) { QTest::mouseClick(w.laterButton(), Qt::LeftButton); }, UpdateChoice::later,
         ""},
        {"enter", [](auto& w) { QTest::keyClick(&w, Qt::Key_Return); }, UpdateChoice::install, ""},
        {"escape", [](auto& w) { QTest::keyClick(&w, Qt::Key_Escape); }, UpdateChoice::later, ""},
        {"close", [](auto& w) { w.close(); }, UpdateChoice::later, ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        store->setUpdateSkippedVersion("");
        answers.clear();
        widget.controller()->showUpdateFound(release("3.0.2"), recordingReply());
        ASSERT_TRUE(widget.isVisible());
        EXPECT_TRUE(widget.installButton()->isVisible());
        EXPECT_TRUE(widget.skipButton()->isVisible());
        EXPECT_TRUE(widget.laterButton()->isVisible());
        EXPECT_FALSE(widget.doneButton()->isVisible());
        // The chosen button is the one Enter presses, which is why the enter case expects install.
        EXPECT_EQ(widget.chosenButton(), widget.installButton());

        each.press(widget);
        // Runs the events the press left in the queue before the answer and the visibility are
        // read.
        testbed_desktop::drainUi();
        EXPECT_EQ(answers, (std::vector<Answer>{{each.choice, each.skipped}}));
        EXPECT_FALSE(widget.isVisible());
        // Read back through a store of its own: the value is in the user defaults.
        EXPECT_EQ(facetta::ApplicationPreferences().updateSkippedVersion(), each.skipped);
    }
}

TEST_F(UpdateDialogWidgetTest, ANoticeShowsOnlyItsButtonWhichClosesIt) {
    // The up-to-date notice comes first and the error second on the same widget, so the second
    // pass also shows that a closed notice can be followed by another.
    for (const bool error : {false, true}) {
        SCOPED_TRACE(error ? "error" : "up to date");
        if (error) {
            widget.controller()->showUpdateError("The update is larger than the feed said");
        } else {
            widget.controller()->showUpToDate();
        }
        ASSERT_TRUE(widget.isVisible());
        EXPECT_FALSE(widget.installButton()->isVisible());
        EXPECT_FALSE(widget.skipButton()->isVisible());
        EXPECT_FALSE(widget.laterButton()->isVisible());
        EXPECT_TRUE(widget.doneButton()->isVisible());
        EXPECT_EQ(widget.chosenButton(), widget.doneButton());
        if (error) {
            // Key_Enter is the keypad's key in Qt, while the offer test sends Key_Return, so
            // between them both keys are covered.
            QTest::keyClick(&widget, Qt::Key_Enter);
        } else {
            QTest::mouseClick(widget.doneButton(), Qt::LeftButton);
        }
        testbed_desktop::drainUi();
        EXPECT_FALSE(widget.isVisible());
    }
}

// The widget goes first: the controller it leaves behind talks to nothing and still answers.
TEST_F(UpdateDialogTest, AnOfferAfterTheWidgetIsGoneIsStillAnswered) {
    // Declared outside the block so that this reference keeps the controller alive once the widget
    // is destroyed.
    std::shared_ptr<UpdateDialogController> controller;
    {
        facetta::UpdateDialogWidget widget(UpdateDialogController::create(store));
        controller = widget.controller();
    }
    controller->showUpdateFound(release("3.1.0"), recordingReply());
    controller->didClickSkip();
    // The version was stored before the reply even with no view attached, so skipping doesn't
    // depend on a dialog being there.
    EXPECT_EQ(answers, (std::vector<Answer>{{UpdateChoice::skipThisVersion, "3.1.0"}}));
}

}  // namespace
