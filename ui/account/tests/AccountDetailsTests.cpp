/*
 * Tests the account details screen through its controller and widget: the address shown, the edge
 * its sign-out title sits at, and what its two buttons do. The fixture gives the view model a
 * token source that answers at once and an opener that records addresses, so a click on the manage
 * button ends as an entry in a shared vector. The endpoint is process-wide state, so the manage
 * test configures it before it builds each model and view.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acctora/AccountAuthenticationService.h"
#include "facetta/AccountDetailsViewController.h"
#include "facetta/AccountDetailsWidget.h"
#include "facetta/AccountViewModel.h"
#include "facetta/ControllerWidget.h"
#include "facetta/Environment.h"
#include "facetta/HoverButton.h"
#include "facetta/Storyboard.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "parlon/AccountAuthenticationAccess.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::AccountDetailsViewController;
using facetta::AccountViewModel;

// Answers every token request at once with the given token, counting the requests.
class TokenAccess : public parlon::AccountAuthenticationAccess {
public:
    explicit TokenAccess(std::string token) : token_(std::move(token)) {}
    // The completion runs before the request id is returned, so the caller has its answer while
    // still inside its own call.
    parlon::RequestId accountAuthenticationToken(
        parlon::AccessCompletion<parlon::AccountAuthenticationToken> completion) override {
        ++requests;
        completion(parlon::AccountAuthenticationToken{token_});
        return parlon::RequestId::next();
    }
    // Nothing is ever pending: by the time a caller holds an id, its request has been answered.
    void cancel(parlon::RequestId) override {}
    int requests = 0;

private:
    std::string token_;
};

// The vector sits behind a shared pointer that the closure copies. The service can therefore keep
// its opener for as long as it likes while the test reads, and clears, the same list.
struct RecordingOpener {
    std::shared_ptr<std::vector<std::string>> addresses = std::make_shared<std::vector<std::string>>();
    acctora::AccountAuthenticationService::Opener opener() const {
        return [addresses = addresses](const std::string& address, platform::URLOpenCompletion completion) {
            addresses->push_back(address);
            // An empty completion is allowed and skipped; a present one is called at once, after
            // the address has been recorded.
            if (completion) completion(0);
        };
    }
};

class AccountDetails : public ::testing::Test {
protected:
    // Only the endpoint varies between cases; the other settings are fixed values that these tests
    // do not look at.
    void configureEndpoint(const std::string& endpoint) {
        facetta::Environment::configure(endpoint, "", "service", "group", true);
    }
    std::shared_ptr<AccountViewModel> model(const std::string& username) {
        return AccountViewModel::create(
            acctora::AccountAuthenticationService::create(access, opener.opener()), username);
    }
    // Moves ownership from the general QWidget pointer to one of the concrete type, so tests can
    // reach emailField and the buttons directly.
    std::unique_ptr<facetta::AccountDetailsWidget> load(
        const std::shared_ptr<AccountDetailsViewController>& c) {
        std::unique_ptr<QWidget> view = facetta::loadView(c);
        return std::unique_ptr<facetta::AccountDetailsWidget>(
            dynamic_cast<facetta::AccountDetailsWidget*>(view.release()));
    }

    // Declared first, so it is destroyed last, after the token source and the opener.
    facetta::EnvironmentRestorer restorer;
    // The slash in the token makes its encoding visible in the opened address.
    std::shared_ptr<TokenAccess> access = std::make_shared<TokenAccess>("a/b");
    RecordingOpener opener;
};

TEST_F(AccountDetails, ComesFromItsStoryboardAndShowsTheAddressConfiguredBeforeLoading) {
    const auto controller =
        facetta::provide<AccountDetailsViewController>(facetta::Storyboard::accountDetails);
    ASSERT_TRUE(controller);
    // The model is set before the view exists, so loading has to pick it up. The comparison below
    // shows that configured() returns the controller it was called on.
    const auto same = controller->configured([&](AccountDetailsViewController::Context& context) {
        context.viewModel = model("user@tavrin.test");
    });
    EXPECT_EQ(same, controller);
    const auto widget = load(controller);
    EXPECT_EQ(widget->emailField->text(), "user@tavrin.test");
    // Plain text keeps an address from being interpreted as rich text by the label.
    EXPECT_EQ(widget->emailField->textFormat(), Qt::PlainText);
    EXPECT_FALSE(widget->signOutButton->text().isEmpty());

    // No model keeps what is on screen.
    controller->setAccountViewModel(nullptr);
    EXPECT_EQ(widget->emailField->text(), "user@tavrin.test");
    // Here the view is already loaded, so a new model must reach the label directly.
    controller->configure([&](AccountDetailsViewController::Context& context) {
        context.viewModel = model("other@tavrin.test");
    });
    EXPECT_EQ(widget->emailField->text(), "other@tavrin.test");
}

TEST_F(AccountDetails, TheSignOutTitleSitsAtTheRightEdgeRightToLeft) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(direction);
        const auto widget = load(AccountDetailsViewController::create());
        // The direction is process-wide, so it is put back as soon as the view is loaded. The
        // alignment checked next is therefore the one left by loading.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        // The mask keeps AlignAbsolute along with the horizontal bits, so the comparison covers
        // it. Without that flag Qt would mirror AlignRight to the left edge in a right-to-left
        // layout.
        const Qt::Alignment horizontal = widget->signOutButton->cell().alignment & Qt::AlignHorizontal_Mask;
        EXPECT_EQ(horizontal,
                  direction == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
    }
}

TEST_F(AccountDetails, SignOutRunsTheRegisteredClosureOrNothing) {
    const auto controller = AccountDetailsViewController::create();
    const auto widget = load(controller);
    widget->resize(widget->size());
    QTest::mouseClick(widget->signOutButton, Qt::LeftButton);  // none registered: nothing happens
    int signedOut = 0;
    controller->on(AccountDetailsViewController::Action::signOut, [&] { ++signedOut; });
    QTest::mouseClick(widget->signOutButton, Qt::LeftButton);
    // Exactly one: the earlier click was dropped, not kept until a closure was registered.
    EXPECT_EQ(signedOut, 1);
}

TEST_F(AccountDetails, ManageOpensTheAccountPageWithTheEncodedToken) {
    // An endpoint with the addresses it should open, in order, and the number of token requests it
    // should cause.
    struct Case {
        std::string endpoint;
        std::vector<std::string> opened;
        int requests;
    };
    // The first case turns the token a/b into a%2Fb, which keeps it a single path segment. The
    // empty endpoint and the one with a space give no usable address, and the count of 0 shows
    // that no token is even requested for them.
    const Case cases[] = {
        {"tavrin.test", {"https://tavrin.test/account-auth/a%2Fb"}, 1},
        {"", {}, 0},
        {"bad host", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        configureEndpoint(c.endpoint);
        // All cases share the fixture's token source and opener, so both are cleared to let each
        // case count from zero.
        access->requests = 0;
        opener.addresses->clear();
        const auto controller = AccountDetailsViewController::create();
        controller->setAccountViewModel(model("user@tavrin.test"));
        const auto widget = load(controller);
        QTest::mouseClick(widget->manageButton, Qt::LeftButton);
        // Runs queued UI work before the checks. Otherwise an empty list might only mean that the
        // opening had not happened yet.
        testbed_desktop::drainUi();
        EXPECT_EQ(*opener.addresses, c.opened);
        EXPECT_EQ(access->requests, c.requests);
    }
    // Without a model the button does nothing.
    opener.addresses->clear();
    const auto bare = AccountDetailsViewController::create();
    // Called on the controller directly, with no view loaded, so it has to cope without a widget
    // as well as without a model.
    bare->manage();
    EXPECT_TRUE(opener.addresses->empty());
}

}  // namespace
