/*
 * Checks how a sign-in form controller reads its fields and turns an answer into view calls, and
 * how the shared error box fades in. The form tests put a recording view and a recording container
 * around a bare controller; answers are delivered from a worker thread and the GUI queue is then
 * drained, after which the recorded lines show what was called and in which order. The error box
 * test uses a real widget with a virtual clock, so its fade is stepped by hand and not waited for.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AccountTestContents.h"
#include "facetta/AuthorizationItemViewController.h"
#include "facetta/ErrorBox.h"
#include "facetta/ErrorPresentable.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::AuthorizationErrorReason;
using facetta::TabItemIdentifier;

// Records every call as a line, and whether each came on the GUI thread.
class RecordingForm : public facetta::AuthorizationFormView {
public:
    QString email;
    QString password;
    std::vector<std::string> calls;
    bool offMainThread = false;

    QString emailText() const override { return email; }
    QString passwordText() const override { return password; }
    // Only the first of the four texts is recorded, so a wrong password or accented placeholder
    // would not show up in these tests.
    void setPlaceholders(const QString& emailNormal, const QString&, const QString&,
                         const QString&) override {
        record("placeholders " + emailNormal.toStdString());
    }
    void setProcessing(bool processing) override { record(processing ? "processing" : "idle"); }
    void setEmailAccented(bool accented) override { record(accented ? "email accented" : "email plain"); }
    void setPasswordAccented(bool accented) override {
        record(accented ? "password accented" : "password plain");
    }
    void showError(const QString& text) override { record("error " + text.toStdString()); }
    void hideError() override { record("error hidden"); }
    void clearFields(bool withEmail) override { record(withEmail ? "cleared with e-mail" : "cleared"); }

private:
    void record(std::string line) {
        // Sticky: one call from another thread keeps the flag set, however many later calls come
        // on the GUI thread.
        offMainThread = offMainThread || !platform::MainLoop::isMainThread();
        calls.push_back(std::move(line));
    }
};

class RecordingContainer : public facetta::AuthorizationItemDelegate {
public:
    // Drops the completion unanswered; the tests hand results to the form through handleResult
    // instead.
    void request(const facetta::AuthorizationItemAction&, facetta::AuthorizationCompletion) override {}
    // Pairs are stored as target, then source, in the order of the arguments.
    void move(TabItemIdentifier to, TabItemIdentifier from) override { moves.emplace_back(to, from); }
    std::vector<std::pair<TabItemIdentifier, TabItemIdentifier>> moves;
};

class TestForm : public facetta::AuthorizationItemViewController {
public:
    std::string_view typeName() const override { return "TestForm"; }
};

class AuthorizationForm : public ::testing::Test {
protected:
    void SetUp() override {
        form->setView(view);
        form->setDelegate(container);
    }
    // Answers as the program would, from a worker thread, then lets the GUI thread run.
    std::vector<std::string> answer(std::optional<AuthorizationErrorReason> reason, bool failed = true) {
        // Leaves only this answer's calls in the returned list. The results and the container's
        // moves are not reset and add up over several answers in one test.
        view->calls.clear();
        std::optional<platform::Error> error;
        if (failed) error = platform::Error("test", 1, "Wrong credentials");
        std::thread worker([&] {
            form->handleResult(TabItemIdentifier::signUp, error, reason,
                               [this](bool ok) { results.push_back(ok); });
        });
        // The join comes before the drain so that whatever handleResult queued for the GUI thread
        // is already there to be run. It also keeps the locals captured by reference alive for as
        // long as the worker uses them.
        worker.join();
        testbed_desktop::drainUi();
        return view->calls;
    }

    std::shared_ptr<TestForm> form = std::make_shared<TestForm>();
    std::shared_ptr<RecordingForm> view = std::make_shared<RecordingForm>();
    std::shared_ptr<RecordingContainer> container = std::make_shared<RecordingContainer>();
    std::vector<bool> results;
};

// The lists are compared whole, so order counts: accents first, then the text, then the end of
// processing. A locked account gets neither accent nor text, although the answer carries an error,
// because the form moves on instead.
TEST_F(AuthorizationForm, AnswersAccentTheBlamedFieldsShowTheTextAndEnableTheForm) {
    using V = std::vector<std::string>;
    struct Case {
        std::optional<AuthorizationErrorReason> reason;
        V calls;
    };
    const Case cases[] = {
        {AuthorizationErrorReason::emailAndPassword,
         V{"email accented", "password accented", "error Wrong credentials", "idle"}},
        {AuthorizationErrorReason::email, V{"email accented", "error Wrong credentials", "idle"}},
        {AuthorizationErrorReason::password, V{"password accented", "error Wrong credentials", "idle"}},
        {std::nullopt, V{"error Wrong credentials", "idle"}},
        {AuthorizationErrorReason::locked, V{"idle"}},
    };
    for (const Case& each : cases) EXPECT_EQ(answer(each.reason), each.calls);
    EXPECT_FALSE(view->offMainThread);
    // One false per case above, so a new case changes this count. The parentheses matter, as
    // braces would make a list of two elements.
    EXPECT_EQ(results, std::vector<bool>(5, false));
    // Only the locked account moves on, to the code step, from the step that asked.
    ASSERT_EQ(container->moves.size(), 1U);
    EXPECT_EQ(container->moves[0], std::pair(TabItemIdentifier::otpCheck, TabItemIdentifier::signUp));
}

TEST_F(AuthorizationForm, SuccessOnlyEndsProcessing) {
    EXPECT_EQ(answer(std::nullopt, false), std::vector<std::string>{"idle"});
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(container->moves.empty());
}

// Blanks, tabs, the no-break space and the ideographic space go from both ends of the address, but
// a trailing newline stays. An address of blanks alone becomes empty and is still returned, with
// processing started.
TEST_F(AuthorizationForm, ReadingTrimsTheEmailAloneAndStartsProcessing) {
    struct Case {
        QString typed;
        std::string sent;
    };
    const Case cases[] = {
        {" user@tavrin.test ", "user@tavrin.test"},
        {"\tuser@tavrin.test\t", "user@tavrin.test"},
        {QStringLiteral("\u00A0user@tavrin.test\u3000"), "user@tavrin.test"},
        {"user@tavrin.test\n", "user@tavrin.test\n"},
        {"   ", ""},
    };
    std::vector<bool> observed;
    form->observeProcessing([&](bool processing) { observed.push_back(processing); });
    // Set once for all cases: its outer and inner blanks must come through each read unchanged.
    view->password = QStringLiteral(" pass word ");
    for (const Case& each : cases) {
        view->email = each.typed;
        const facetta::Credentials credentials = form->readCredentials();
        EXPECT_EQ(credentials.email, each.sent);
        EXPECT_EQ(credentials.password, " pass word ");
        EXPECT_TRUE(form->processing());
    }
    // Every read notifies the observer, even when processing is already on: five reads give five
    // times true. Registering the observer adds no entry of its own.
    EXPECT_EQ(observed, std::vector<bool>(std::size(cases), true));
}

TEST_F(AuthorizationForm, LoadingSetsThePlaceholdersAndAppearingHidesTheError) {
    form->viewDidLoad();
    form->viewWillAppear();
    EXPECT_EQ(view->calls, (std::vector<std::string>{"placeholders Email", "error hidden"}));
}

// A widget showing errors the shared way.
class ErrorScreen : public QWidget, public facetta::ErrorPresentable {
public:
    ErrorScreen() : box_(facetta::CustomContentView::create<facetta::ErrorBox>(this)) {}
    facetta::ErrorBox* errorBox() const override { return box_; }

private:
    facetta::ErrorBox* box_;
};

TEST(ErrorPresentable, ErrorFadesInOverHalfASecondAndAnotherReplacesItsText) {
    // Declared before the screen, these two are destroyed after it, so the widget never outlives
    // the clock its fade runs on.
    account_test::ScopedFieldContents contents;
    platform::ScopedVirtualClock clock;
    ErrorScreen screen;
    screen.resize(240, 32);
    screen.show();
    // Hiding with no error shown yet must be harmless and leave the box invisible at opacity 0.
    screen.hideError();
    EXPECT_FALSE(screen.errorBox()->isVisible());
    EXPECT_EQ(screen.appliedErrorOpacity(), 0);
    screen.showError(QStringLiteral("First"));
    EXPECT_TRUE(screen.errorBox()->isVisible());
    // 250 ms is half of the fade, hence about 0.5 below; the next 250 ms complete it at exactly 1.
    // The drain after each step runs what the advance has queued.
    clock.advance(250ms);
    testbed_desktop::drainUi();
    EXPECT_NEAR(screen.errorOpacity(), 0.5, 0.05);
    clock.advance(250ms);
    testbed_desktop::drainUi();
    EXPECT_EQ(screen.errorOpacity(), 1.0);
    EXPECT_EQ(screen.appliedErrorOpacity(), 1.0);
    screen.showError(QStringLiteral("Second"));
    EXPECT_EQ(screen.errorBox()->error(), QStringLiteral("Second"));
    clock.advance(2s);
    testbed_desktop::drainUi();
    EXPECT_TRUE(screen.errorBox()->isVisible());  // it does not fade out by itself
    EXPECT_EQ(screen.errorOpacity(), 1.0);
    // The clock is not advanced after this, so hiding has to take effect at once, without a fade.
    screen.hideError();
    EXPECT_EQ(screen.appliedErrorOpacity(), 0);
}

}  // namespace
