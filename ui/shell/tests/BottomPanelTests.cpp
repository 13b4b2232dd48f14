/*
 * Covers the support mail from its text to its delivery, and the banner animation of the bottom
 * panel. The first two tests call the mail functions directly. The others use a fixture that puts
 * a real panel in a window and observes it through a URL opener, the shared alert presenter and
 * the layers of the panel's overlay. Animations are stepped by moving a virtual clock and then
 * draining the UI. Configuration has to precede the panel, and an opener has to exist before the
 * click whose address it records.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <string>

#include "facetta/AlertPresenter.h"
#include "facetta/BottomPanel.h"
#include "facetta/Environment.h"
#include "facetta/HoverButton.h"
#include "facetta/LayerOverlay.h"
#include "facetta/Spinner.h"
#include "facetta/SupportMail.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/ScopedUrlOpener.h"
#include "platform/animation/Layer.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::BottomPanel;
using facetta::DeviceFacts;
using facetta::SupportMailKind;

TEST(SupportMail, SubjectAndBodyPerKindAndBuild) {
    struct Case {
        SupportMailKind kind;
        // Without a build the parentheses stay and are empty, "1.2 ()", so the line keeps its
        // shape.
        std::optional<std::string> build;
        std::string subject;
        std::string body;
    };
    const std::string facts = "Device Model: Box 9\nSystem Version: Linux 12";
    const Case cases[] = {
        {SupportMailKind::support, "77", "[Support] Linux version",
         "Application version: 1.2 (77)\n" + facts + "\n\nDescribe your problem:\n\n"},
        {SupportMailKind::support, std::nullopt, "[Support] Linux version",
         "Application version: 1.2 ()\n" + facts + "\n\nDescribe your problem:\n\n"},
        {SupportMailKind::bugReport, "77", "[Bug Report] Linux version",
         "Application version: 1.2 (77)\n" + facts + "\n\nDescribe bug:\n\nSteps to reproduce:\n"},
        {SupportMailKind::bugReport, std::nullopt, "[Bug Report] Linux version",
         "Application version: 1.2 ()\n" + facts + "\n\nDescribe bug:\n\nSteps to reproduce:\n"},
    };
    for (const auto& each : cases) {
        // The five facts are version, build, model, system name and system version. "Linux" is
        // used twice, in the subject "[Support] Linux version" and in the body's "System Version:
        // Linux 12".
        const auto mail = facetta::supportMail(each.kind, {"1.2", each.build, "Box 9", "Linux", "12"});
        EXPECT_EQ(mail.subject, each.subject);
        EXPECT_EQ(mail.body, each.body);
    }
}

TEST(SupportMail, TheAddressCarriesAnyTextIntact) {
    // Left raw, the characters in this model name would break the address: & separates query
    // items, # starts the fragment and % starts an escape. The line breaks of the body have to
    // survive too.
    const auto mail =
        facetta::supportMail(SupportMailKind::support, {"1.2", "7", "A&B=C+D #1%", "Linux", "12"});
    const QUrl url(QString::fromStdString(facetta::mailtoAddress("help@tavrin.test", mail)));
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    // A mailto address has no host part, so the recipient is the URL's path.
    EXPECT_EQ(url.path(), "help@tavrin.test");
    const QUrlQuery query(url);
    // QUrlQuery does not read + as a space, so a space written as + would come back wrong here,
    // while the plus in "C+D" has to return as a plus.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded).toStdString(), mail.subject);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded).toStdString(), mail.body);
    // An unescaped & in "A&B" would split the body and give a third item.
    EXPECT_EQ(query.queryItems().size(), 2);
}

class BottomPanelTest : public ::testing::Test {
protected:
    // Runs while the window, clock and environment members still exist, so closing the alert and
    // draining its pending work cannot touch destroyed objects. The presenter is shared, and an
    // alert left open would be visible to the next test.
    ~BottomPanelTest() override {
        facetta::AlertPresenter::shared().close();
        testbed_desktop::drainUi();
    }
    // Can be called again within one test: replacing the window deletes the old one together with
    // its panel, and the raw pointer is then set to the new panel. The environment is configured
    // first so that the panel is built under the requested support links setting.
    void make(bool supportLinks) {
        facetta::Environment::configure("tavrin.test", "", "", "", supportLinks);
        window = std::make_unique<QWidget>();
        window->resize(710, BottomPanel::kHeight);
        // The window owns the panel as its Qt parent, so the fixture keeps only a plain pointer.
        panel = new BottomPanel(window.get());
        panel->resize(710, BottomPanel::kHeight);
        panel->supportAddress = "help@tavrin.test";
        window->show();
        testbed_desktop::drainUi();
    }
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        // Draining after the clock has moved lets the resulting UI work finish before the test
        // looks at the panel.
        testbed_desktop::drainUi();
    }
    // A part that is popping in or out is represented by one layer here, so zero means that no pop
    // is running.
    std::size_t overlayLayers() const { return panel->overlay().root()->sublayers().size(); }

    // Members are destroyed in reverse order: the window with its panel goes first, then the
    // clock, and the environment last. Keep this order, so that the panel does not outlive the
    // clock.
    facetta_testing::EnvironmentRestorer environment;
    platform::ScopedVirtualClock clock;
    std::unique_ptr<QWidget> window;
    BottomPanel* panel = nullptr;
};

TEST_F(BottomPanelTest, HelpAndBugReportFollowTheSupportLinks) {
    {
        // The block ends this opener before the second one is created.
        facetta_testing::ScopedUrlOpener opener;
        make(true);
        int helps = 0;
        panel->supportAction = [&] { ++helps; };
        EXPECT_FALSE(panel->bugReportButton().isHidden());
        QTest::mouseClick(&panel->supportButton(), Qt::LeftButton);
        EXPECT_EQ(helps, 1);
        testbed_desktop::drainUi();
        EXPECT_TRUE(opener.addresses().empty());
    }
    facetta_testing::ScopedUrlOpener opener;
    make(false);
    int helps = 0;
    // The action is set in this half too. That the count stays 0 shows that the setting, not a
    // missing action, sends the click to mail.
    panel->supportAction = [&] { ++helps; };
    EXPECT_TRUE(panel->bugReportButton().isHidden());
    // The handlers are called directly because the bug report button is hidden in this
    // configuration.
    panel->supportClick();
    panel->bugReportClick();
    testbed_desktop::drainUi();
    EXPECT_EQ(helps, 0);
    // Fatal on a mismatch, since the lines below index both addresses.
    ASSERT_EQ(opener.addresses().size(), 2u);
    const QUrlQuery support(QUrl(QString::fromStdString(opener.addresses()[0])));
    const QUrlQuery bug(QUrl(QString::fromStdString(opener.addresses()[1])));
    EXPECT_EQ(support.queryItemValue("subject", QUrl::FullyDecoded), "[Support] Linux version");
    EXPECT_EQ(bug.queryItemValue("subject", QUrl::FullyDecoded), "[Bug Report] Linux version");
    EXPECT_TRUE(opener.addresses()[0].starts_with("mailto:help@tavrin.test?"));
    EXPECT_EQ(facetta::AlertPresenter::shared().alertWindow(), nullptr);
}

TEST_F(BottomPanelTest, AMailThatCannotLeaveShowsTheAlert) {
    struct Case {
        const char* name;
        int exitStatus;
        bool address;
    };
    // The two ways to fail differ in what the opener sees: with status 3 it receives the address
    // and refuses it, and without a support address it is not called at all, so its status 0 plays
    // no part.
    const Case cases[] = {{"refused", 3, true}, {"no address", 0, false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Removes the alert of the previous case, so the box found below must come from this
        // case's click.
        facetta::AlertPresenter::shared().close();
        testbed_desktop::drainUi();
        facetta_testing::ScopedUrlOpener opener(each.exitStatus);
        make(false);
        if (!each.address) panel->supportAddress.reset();
        panel->bugReportClick();
        testbed_desktop::drainUi();
        EXPECT_EQ(opener.addresses().size(), each.address ? 1u : 0u);
        auto* box = facetta::AlertPresenter::shared().alertWindow();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), "Unable to send email");
        EXPECT_EQ(box->informativeText(), "No e-mail program could open the message.");
    }
}

TEST_F(BottomPanelTest, BannersPopInOnceAndSwapInPlace) {
    make(true);
    EXPECT_EQ(facetta::alphaOf(panel->bannerStack()), 0);
    EXPECT_EQ(facetta::alphaOf(panel->updateButton()), 0);
    EXPECT_FALSE(panel->updateButton().isEnabled());
    panel->popOut(panel->bannerStack());
    EXPECT_EQ(overlayLayers(), 0u) << "a hidden part does not pop out";

    panel->showBanner("Waiting for the network");
    // The alpha takes its final value at once, while the widget itself becomes visible only after
    // the pop. Read the alpha to learn whether the banner counts as shown.
    EXPECT_EQ(facetta::alphaOf(panel->bannerStack()), 1);
    ASSERT_EQ(overlayLayers(), 1u);
    const auto layer = panel->overlay().root()->sublayers().front();
    ASSERT_NE(layer->animation("1"), nullptr);
    EXPECT_FALSE(panel->bannerStack().isVisible()) << "its snapshot stands in while it pops";
    EXPECT_FALSE(panel->bannerSpinner().isAnimating());
    advance(150ms);
    // The wide bounds only require the fade to be under way at 150 ms, without fixing its curve.
    EXPECT_GT(layer->presentation().opacity, 0.1);
    EXPECT_LT(layer->presentation().opacity, 0.9);
    // Now 350 ms after the start: the pop is over, its layer is gone and the real widget takes its
    // place.
    advance(200ms);
    EXPECT_EQ(overlayLayers(), 0u);
    EXPECT_TRUE(panel->bannerStack().isVisible());
    EXPECT_TRUE(panel->bannerSpinner().isAnimating()) << "the spinner turns once the banner is in";
    EXPECT_FALSE(panel->bannerSpinner().isHidden());

    int clicks = 0;
    // Giving a button title swaps the spinner for the button.
    panel->showBanner("Reconnect?", "Retry", [&] { ++clicks; });
    EXPECT_EQ(overlayLayers(), 0u) << "a visible banner changes its texts without a new pop";
    EXPECT_TRUE(panel->bannerSpinner().isHidden());
    EXPECT_FALSE(panel->bannerButton().isHidden());
    EXPECT_EQ(panel->bannerLabel().text(), "Reconnect?");
    QTest::mouseClick(&panel->bannerButton(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    panel->hideBanner();
    EXPECT_EQ(facetta::alphaOf(panel->bannerStack()), 0);
    EXPECT_FALSE(panel->bannerSpinner().isAnimating());
    EXPECT_EQ(overlayLayers(), 1u);
    // Shows the next banner 100 ms after hiding began. The 400 ms that follow outlast the pop-in,
    // which was finished by 350 ms above, so a late hide from the pop-out would show up in the
    // final checks.
    advance(100ms);
    panel->showBanner("Back again", "Retry", {});
    advance(400ms);
    EXPECT_EQ(overlayLayers(), 0u);
    EXPECT_EQ(facetta::alphaOf(panel->bannerStack()), 1);
    EXPECT_TRUE(panel->bannerStack().isVisible())
        << "the earlier pop-out's end leaves the later banner shown";
}

}  // namespace
