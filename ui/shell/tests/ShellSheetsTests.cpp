/*
 * Checks the two kinds of modal dialog the shell shows: alerts from the shared AlertPresenter and
 * confirmation sheets that hang from a window. The alert tests cover the texts of each case, the
 * replacing of one box by the next, and what reaches the log. The sheet tests share a fixture that
 * presents a controller through presentSheet and records handlers and begin/end hooks in one list,
 * so the order and the number of answers can be compared directly. Closing a dialog finishes
 * partly in the event loop, which is why the tests drain the UI before they look at the outcome.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "facetta/AlertPresenter.h"
#include "facetta/ConfirmationSheetViewController.h"
#include "facetta/ConfirmationSheetWidget.h"
#include "facetta/ControllerWidget.h"
#include "facetta/HoverButton.h"
#include "facetta/Localized.h"
#include "facetta/SheetHost.h"
#include "facetta/Storyboard.h"
#include "facetta/SupportViewsManager.h"
#include "testbed/LogCapture.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::AlertPresenter;
using facetta::ConfirmationSheetViewController;
using facetta::ConfirmationSheetWidget;

TEST(AlertTexts, EachCaseShowsItsOwnTexts) {
    using Alert = AlertPresenter::Alert;
    const Alert reset = AlertPresenter::ResetPassword{"ann@example.com"};
    EXPECT_EQ(AlertPresenter::title(reset), facetta::localized("alert.reset_password.title"));
    EXPECT_TRUE(AlertPresenter::message(reset).contains("ann@example.com"));
    // Guards against the untranslated format key being shown in place of the message.
    EXPECT_NE(AlertPresenter::message(reset), "alert.reset_password.message.format");

    // These two cases are close in meaning, so the test makes sure that neither borrows the
    // other's title or message.
    const Alert offline = AlertPresenter::Offline{};
    const Alert noInternet = AlertPresenter::NoInternetConnection{};
    EXPECT_NE(AlertPresenter::title(offline), AlertPresenter::title(noInternet));
    EXPECT_NE(AlertPresenter::message(offline), AlertPresenter::message(noInternet));

    const Alert empty = AlertPresenter::Custom{};
    EXPECT_TRUE(AlertPresenter::title(empty).isEmpty());
    EXPECT_TRUE(AlertPresenter::message(empty).isEmpty());
    const Alert custom = AlertPresenter::Custom{"T", "M"};
    EXPECT_EQ(AlertPresenter::title(custom), "T");
    EXPECT_EQ(AlertPresenter::message(custom), "M");
}

TEST(AlertPresenterTest, ANewAlertClosesOnlyTheOneBeforeAndTheLogNamesOnlyTheCase) {
    testbed::LogCapture log;
    QWidget window;
    window.resize(370, 575);
    window.show();
    // A window-modal dialog that does not belong to the presenter. It stays open throughout to
    // show that replacing an alert leaves other modal sessions alone.
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();

    auto& presenter = facetta::SupportViewsManager::create()->alertPresenter();
    // The manager hands out the one shared presenter, so an alert shown through either route
    // replaces the alert of the other.
    EXPECT_EQ(&presenter, &AlertPresenter::shared());
    presenter.presentAlert(AlertPresenter::ResetPassword{"ann@example.com"});
    // A QPointer, because the next alert may delete this box; afterwards the pointer is either
    // null or refers to a hidden box.
    QPointer<QMessageBox> first = presenter.alertWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->icon(), QMessageBox::Information);
    EXPECT_TRUE(first->informativeText().contains("ann@example.com"));
    EXPECT_TRUE(log.lines("Present alert").empty()) << "it logs when the box finishes, not before";

    presenter.presentAlert(AlertPresenter::Offline{});
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(sheet.isVisible()) << "another window's modal session stays";
    ASSERT_TRUE(presenter.alertWindow());
    EXPECT_TRUE(presenter.alertWindow()->isVisible());
    EXPECT_EQ(presenter.alertWindow()->text(), AlertPresenter::title(AlertPresenter::Offline{}));

    // The second box has not finished yet and so has not been logged. Closing it and draining the
    // events brings its line into the log before the counts below.
    presenter.close();
    testbed_desktop::drainUi();
    EXPECT_EQ(log.lines("[AlertPresenter]: Present alert: resetPassword").size(), 1u);
    EXPECT_EQ(log.lines("[AlertPresenter]: Present alert: offline").size(), 1u);
    // The address is shown to the user in the box but must stay out of the log, which names only
    // the case.
    EXPECT_TRUE(log.lines("ann@example.com").empty());
    sheet.reject();
}

TEST(SheetPlacement, TheTopEdgeMovesToTheWindowsTop) {
    // The vertical axis points up here, so the top edge is y plus height. The sheet's top at 400 +
    // 100 = 500 moves to the window's 575, which gives y = 575 - 100 = 475; x and size stay.
    const QRectF placed = facetta::sheetRect(QRectF(10, 400, 300, 100), 575);
    EXPECT_EQ(placed, QRectF(10, 475, 300, 100));
    // A sheet whose top is already at 475 + 100 = 575 does not move.
    EXPECT_EQ(facetta::sheetRect(QRectF(0, 475, 300, 100), 575), QRectF(0, 475, 300, 100));
}

// A shown sheet over a window, with recorded answers and hooks.
class ConfirmationSheetTest : public ::testing::Test {
protected:
    // No disagree title is set, so a test that presents this sheet as it is gets a single button.
    ConfirmationSheetTest() {
        window.resize(370, 575);
        window.move(500, 300);
        window.show();
        sheet->setMessage("Install the helper?");
        sheet->setAgreeTitle("Install");
        sheet->setAgreeHandler([this] { answers.push_back("agree"); });
        sheet->setDisagreeHandler([this] { answers.push_back("disagree"); });
    }
    // Rejecting here, in the destructor's body, lets the end hook run while the answers list it
    // writes to still exists. Members are destroyed only after the body.
    ~ConfirmationSheetTest() override {
        if (dialog) dialog->reject();
        testbed_desktop::drainUi();
    }

    // The asserts leave only this method when they fail, not the test that called it.
    void present() {
        dialog = facetta::presentSheet(
            sheet, window,
            {.begin = [this] { answers.push_back("begin"); }, .end = [this] { answers.push_back("end"); }});
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->isVisible());
    }
    // Valid only after present() and while the dialog lives, since the widget is looked up inside
    // it and dereferenced without a check.
    ConfirmationSheetWidget& widget() const { return *dialog->findChild<ConfirmationSheetWidget*>(); }

    QWidget window;
    std::shared_ptr<ConfirmationSheetViewController> sheet =
        facetta::controller<ConfirmationSheetViewController>(facetta::Storyboard::applicationScreen,
                                                             "confirmationSheet");
    QPointer<QDialog> dialog;
    std::vector<std::string> answers;
};

TEST_F(ConfirmationSheetTest, WithoutADisagreeTitleOneButtonAndAgreeAnswersOnce) {
    testbed::LogCapture log;
    present();
    EXPECT_EQ(log.lines("[ConfirmationSheetViewController]: Sheet loaded").size(), 1u);
    EXPECT_TRUE(sheet->isViewLoaded());
    EXPECT_TRUE(widget().disagreeButton().isHidden());
    EXPECT_EQ(widget().agreeButton().text(), "Install");
    EXPECT_EQ(widget().messageField().text(), "Install the helper?");
    EXPECT_EQ(dialog->geometry().top(), window.frameGeometry().top())
        << "the sheet hangs from the window's top";
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);

    QTest::mouseClick(&widget().agreeButton(), Qt::LeftButton);
    // The click has already answered. Neither a repeated agree nor a late disagree may add an
    // entry, and the end hook must have run by now, before any events are drained.
    sheet->agree();
    sheet->disagree();
    EXPECT_EQ(answers, (std::vector<std::string>{"begin", "agree", "end"}));
    testbed_desktop::drainUi();
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_FALSE(sheet->isViewLoaded()) << "the closed sheet let its view go";
}

TEST_F(ConfirmationSheetTest, EscAndClosingAnswerDisagreeOnly) {
    struct Case {
        const char* name;
        // A captureless lambda converts to this plain function pointer, so each case carries its
        // own way of declining.
        void (*decline)(QDialog&);
    };
    const Case cases[] = {
        {"Esc", [](QDialog& shown) { QTest::keyClick(&shown, Qt::Key_Escape); }},
        {"close", [](QDialog& shown) { shown.close(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        answers.clear();
        // Each round needs an unanswered sheet. A new controller starts without the fixture's
        // titles and handlers, so they are set again before presenting.
        sheet = ConfirmationSheetViewController::create();
        sheet->setAgreeTitle("Install");
        sheet->setDisagreeTitle(QString("Not now"));
        sheet->setAgreeHandler([this] { answers.push_back("agree"); });
        sheet->setDisagreeHandler([this] { answers.push_back("disagree"); });
        present();
        EXPECT_FALSE(widget().disagreeButton().isHidden());
        EXPECT_EQ(widget().disagreeButton().text(), "Not now");
        // Neither Esc nor closing the window touches the disagree button, yet both must give the
        // same answer as pressing it.
        each.decline(*dialog);
        testbed_desktop::drainUi();
        EXPECT_EQ(answers, (std::vector<std::string>{"begin", "disagree", "end"}));
        EXPECT_TRUE(!dialog || !dialog->isVisible());
    }
}

TEST_F(ConfirmationSheetTest, ALongMessageGrowsTheFieldAndTheSheet) {
    present();
    const int shortHeight = widget().messageField().height();
    const int sheetHeight = dialog->height();
    // The text changes while the sheet is on screen. The sentence has 68 characters, so four
    // copies make 272, enough to wrap over several lines, and the sizes are compared without
    // draining events first.
    sheet->setMessage(
        QString("A much longer message that needs several lines to say what it says. ").repeated(4));
    EXPECT_GT(widget().messageField().height(), 2 * shortHeight);
    EXPECT_GT(dialog->height(), sheetHeight);
    // Clearing a title that was never set must leave the button hidden, also on a sheet that is
    // already shown.
    sheet->setDisagreeTitle(std::nullopt);
    EXPECT_TRUE(widget().disagreeButton().isHidden());
}

}  // namespace
