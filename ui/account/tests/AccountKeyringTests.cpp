/*
 * Checks that the sign-in screen saves, restores and removes remembered credentials in the keyring
 * prepared by the base fixture. A test loads a screen, drives its widget and signs in through a
 * container that reports success, then looks at the stored items through a separate
 * KeychainManager. Credentials are read asynchronously, so the helpers wait for an answer before
 * the test goes on. The screen takes its service and group from the Environment set in SetUp().
 */
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <thread>

#include "bedrune/KeychainManager.h"
#include "facetta/AuthorizationFormWidgets.h"
#include "facetta/Environment.h"
#include "facetta/TextFieldView.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

// The screen and the keychain() helper must use the same service and group, or the checks would
// look in the wrong place.
constexpr const char* kService = "com.tavrin.tests.signin";
constexpr const char* kGroup = "group.tavrin.tests";

// Answers every request with success from a worker thread, as the program would.
class SucceedingContainer : public facetta::AuthorizationItemDelegate {
public:
    void request(const facetta::AuthorizationItemAction&,
                 facetta::AuthorizationCompletion completion) override {
        ++requests;
        // join() holds request() until the completion has run on the worker, so no thread outlives
        // the call. The completion must not wait for the calling thread, which is blocked
        // meanwhile.
        std::thread([completion = std::move(completion)] { completion(std::nullopt, std::nullopt); }).join();
    }
    void move(facetta::TabItemIdentifier, facetta::TabItemIdentifier) override {}
    int requests = 0;
};

class AccountKeyring : public platform_keychain_testing::KeyringTest {
protected:
    void SetUp() override {
        // The base goes first, so its setup is complete before the endpoint, service and group are
        // configured.
        KeyringTest::SetUp();
        facetta::Environment::configure("tavrin.test", "", kService, kGroup, true);
    }
    void TearDown() override {
        // Queued callbacks run while the fixture is still whole, before the base takes its part
        // down.
        testbed_desktop::drainUi();
        KeyringTest::TearDown();
    }

    // Members are destroyed in reverse order, so the widget goes before its controller.
    struct Screen {
        std::shared_ptr<facetta::SignInViewController> controller;
        std::unique_ptr<facetta::SignInWidget> widget;
    };
    // A sign-in screen as the storyboard makes it, shown once its saved credentials have been read.
    Screen shownScreen() {
        Screen screen{facetta::SignInViewController::create(), nullptr};
        std::unique_ptr<QWidget> view = facetta::loadView(screen.controller);
        screen.widget.reset(dynamic_cast<facetta::SignInWidget*>(view.release()));
        bool read = false;
        // Issued after loading has begun; its answer is the sign that the saved credentials are
        // available, so the screen appears only after it.
        screen.controller->credentialsProvider()->read([&](facetta::StoredCredentials) { read = true; });
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(testbed_desktop::waitForUi([&] { return read; }));
        screen.controller->viewWillAppear();
        screen.controller->setDelegate(container);
        return screen;
    }
    // Waits for a read issued after the sign-in, so that the checks come after the save. A failed
    // ASSERT here leaves only this helper; the calling test carries on.
    void settle(const Screen& screen) {
        bool done = false;
        screen.controller->credentialsProvider()->read([&](facetta::StoredCredentials) { done = true; });
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return done; }));
    }
    // The group is a parameter so that a test can also look under another group and find nothing
    // there.
    static std::shared_ptr<bedrune::KeychainManager> keychain(const std::string& group) {
        return bedrune::KeychainManager::with([&](bedrune::KeychainSettings& settings) {
            settings.setService(kService);
            settings.setAccessGroup(group);
            settings.setSynchronizable(false);
            settings.setAccessibility(bedrune::Accessibility::unlocked(true));
        });
    }

    facetta::EnvironmentRestorer restorer;
    std::shared_ptr<SucceedingContainer> container = std::make_shared<SucceedingContainer>();
};

TEST_F(AccountKeyring, RememberedCredentialsLiveInTheSecretServiceUnderTheConfiguredServiceAndGroup) {
    Screen first = shownScreen();
    EXPECT_FALSE(first.widget->isRememberMeChecked());
    first.widget->setRememberMeChecked(true);
    // The surrounding spaces must survive both storage and refilling: the address is kept exactly
    // as typed.
    first.widget->emailView->textField->setText(" user@tavrin.test ");
    first.widget->passwordView->textField->setText("secret password");
    first.controller->signIn();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !first.controller->processing(); }));
    settle(first);
    EXPECT_EQ(keychain(kGroup)->string("userLogin"), " user@tavrin.test ");
    EXPECT_EQ(keychain(kGroup)->string("userPassword"), "secret password");
    EXPECT_EQ(keychain("group.other")->string("userLogin"), std::nullopt);

    // A new controller and widget, so the ticked box and both texts must come from storage and not
    // from the first screen.
    Screen second = shownScreen();
    EXPECT_TRUE(second.widget->isRememberMeChecked());
    EXPECT_EQ(second.widget->emailText(), " user@tavrin.test ");
    EXPECT_EQ(second.widget->passwordText(), "secret password");

    // The box off at the next sign-in: both gone before the program hears of it.
    second.widget->setRememberMeChecked(false);
    second.controller->signIn();
    // Both screens share one container, so the second sign-in brings its count to 2. No settle()
    // follows: the items must already be gone when the request arrives.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return container->requests == 2; }));
    EXPECT_EQ(keychain(kGroup)->string("userLogin"), std::nullopt);
    EXPECT_EQ(keychain(kGroup)->string("userPassword"), std::nullopt);
}

TEST_F(AccountKeyring, ALockedKeyringLeavesTheBoxOffAndTheFieldsEmpty) {
    // Both items exist before the lock, so empty results cannot be explained by an empty keyring.
    ASSERT_TRUE(keychain(kGroup)->insert("userLogin", bedrune::KeychainManager::Bytes{'u'}));
    ASSERT_TRUE(keychain(kGroup)->insert("userPassword", bedrune::KeychainManager::Bytes{'p'}));
    ASSERT_TRUE(session_->lockDefaultCollection().has_value());

    // The read made in here must still be answered while the collection is locked, or the wait
    // would fail.
    Screen screen = shownScreen();
    EXPECT_FALSE(screen.widget->isRememberMeChecked());
    EXPECT_TRUE(screen.widget->emailText().isEmpty());
}

}  // namespace
