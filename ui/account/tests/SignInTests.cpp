/*
 * Signs in through a real SignInViewController whose view, delegate, analytics and secret store
 * are test doubles, and checks when credentials are kept, removed and shown again. A test makes a
 * screen, sets the view's fields, and lets the controller hand its request to SignInContainer;
 * answer then plays the reply. The fixture owns the store, so a second screen or a fresh provider
 * over it sees what the first one left. Keychain work ends asynchronously, so a test settles the
 * screen before it looks at the effects.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bedrune/KeychainManager.h"
#include "bedrune/Logger.h"
#include "bedrune_testing/FakeSecretStore.h"
#include "facetta/CoreEvent.h"
#include "facetta/Environment.h"
#include "facetta/SignInViewController.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "facetta_testing/RecordingAnalytics.h"
#include "platform/defaults/UserDefaults.h"
#include "testbed/ScopedHome.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using facetta::AuthorizationErrorReason;
using facetta::CredentialsProvider;
using facetta::SignInViewController;
using facetta::TabItemIdentifier;
using Bytes = bedrune::KeychainManager::Bytes;

// Public fields take the place of widgets. Setting one from a test tells the controller nothing,
// so a test that means a user action must also call fieldEdited or rememberMe on the controller.
class RecordingSignInView : public facetta::SignInView {
public:
    QString email;
    QString password;
    bool rememberMe = false;
    bool secondaryEnabled = true;
    bool processing = false;
    // Counts prefills, which tells text put in by the controller from text a test wrote into the
    // fields itself.
    int fills = 0;
    QString error;

    QString emailText() const override { return email; }
    QString passwordText() const override { return password; }
    void setPlaceholders(const QString&, const QString&, const QString&, const QString&) override {}
    void setProcessing(bool value) override { processing = value; }
    void setEmailAccented(bool) override {}
    void setPasswordAccented(bool) override {}
    void showError(const QString& text) override { error = text; }
    void hideError() override { error.clear(); }
    // The password goes in either case; the email goes only when asked for.
    void clearFields(bool withEmail) override {
        password.clear();
        if (withEmail) email.clear();
    }
    void setTexts(const Texts&) override {}
    bool isRememberMeChecked() const override { return rememberMe; }
    void setRememberMeChecked(bool checked) override { rememberMe = checked; }
    void setSecondaryControlsEnabled(bool enabled) override { secondaryEnabled = enabled; }
    void fill(const QString& newEmail, const QString& newPassword) override {
        email = newEmail;
        password = newPassword;
        ++fills;
    }
};

// Takes each request as the program would and records what the keychain and analytics held the
// moment it arrived.
class SignInContainer : public facetta::AuthorizationItemDelegate {
public:
    // Must be set before a request arrives, because request reads through both pointers:
    // makeScreen sets this one and SetUp sets analytics.
    std::shared_ptr<bedrune::KeychainManager> keychain;
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics;
    struct Request {
        facetta::AuthorizationItemAction action;
        facetta::AuthorizationCompletion completion;
        bool keychainEmpty;
        std::size_t eventsSent;
    };
    std::vector<Request> requests;

    void request(const facetta::AuthorizationItemAction& action,
                 facetta::AuthorizationCompletion completion) override {
        // Looks for the presence of an entry, not for its text. Both have to be absent for the
        // flag to be true, so removing just one of them would show up here.
        const bool empty = !keychain->string("userLogin") && !keychain->string("userPassword");
        // The event count is taken now, so events sent after the request can't be mistaken for
        // ones sent before it. The completion is kept uncalled, which leaves the form busy until
        // answer runs it.
        requests.push_back({action, std::move(completion), empty, analytics->events().size()});
    }
    void move(TabItemIdentifier, TabItemIdentifier) override {}
};

class SignIn : public ::testing::Test {
protected:
    void SetUp() override {
        facetta::Environment::configure("tavrin.test", "", "tavrin.service", "group.tavrin", true);
        // The container and the controller share one analytics object; otherwise eventsSent would
        // not count the controller's events.
        container->analytics = analytics;
    }

    // Keeps the view beside its controller so a test can play the user and read the result.
    // makeScreen gives only the controller in the braces; the view comes from its default
    // initializer.
    struct Screen {
        std::shared_ptr<SignInViewController> controller;
        std::shared_ptr<RecordingSignInView> view = std::make_shared<RecordingSignInView>();
    };
    // Builds a new provider over whatever store the fixture holds now, so a test that replaces
    // store must do so before this call. No view hooks run here, which leaves their order to the
    // test.
    Screen makeScreen() {
        Screen screen{SignInViewController::create(CredentialsProvider::create(store))};
        // The container watches the keychain of the screen made last, the same one that screen's
        // controller works through.
        container->keychain = screen.controller->credentialsProvider()->keychain();
        screen.controller->setView(screen.view);
        screen.controller->setDelegate(container);
        screen.controller->setAnalyticsManager(analytics);
        return screen;
    }
    // Lets every keychain call asked for so far end and its answer arrive.
    void settle(const Screen& screen) {
        // The read is asked for after all the earlier calls, so its answer serves as a marker that
        // they are done. This leans on the provider answering its calls in order.
        bool done = false;
        screen.controller->credentialsProvider()->read([&](facetta::StoredCredentials) { done = true; });
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return done; }));
    }
    // Settling between the two hooks lets stored credentials arrive before the first appearance.
    // The test for late credentials calls the hooks itself to get the other order.
    Screen shownScreen() {
        Screen screen = makeScreen();
        screen.controller->viewDidLoad();
        settle(screen);
        screen.controller->viewWillAppear();
        return screen;
    }
    // Ends the latest request. With failed false the error stays empty, which the controller takes
    // as success; with failed true it carries the text that the view should show.
    void answer(const Screen& screen, std::optional<AuthorizationErrorReason> reason, bool failed) {
        ASSERT_FALSE(container->requests.empty());
        std::optional<platform::Error> error;
        if (failed) error = platform::Error("test", 1, "Wrong credentials");
        auto completion = container->requests.back().completion;
        // The reply comes on another thread, so the controller has to bring it back to the UI
        // thread itself. Joining first means that whatever it posted is already queued when
        // drainUi runs, and keeps the captured locals alive during the call. The settle then waits
        // for keychain work started by the reply.
        std::thread worker([&] { completion(error, reason); });
        worker.join();
        testbed_desktop::drainUi();
        settle(screen);
    }
    // Puts entries in the store without any screen, as if an earlier run had left them.
    void save(const std::string& login, const std::string& password) {
        const auto keychain = CredentialsProvider::create(store)->keychain();
        keychain->insert("userPassword", Bytes(password.begin(), password.end()));
        keychain->insert("userLogin", Bytes(login.begin(), login.end()));
    }
    // Reads through a new provider, so the answer comes from the shared store and not from
    // anything the screen's own provider may hold. No value means there is no such entry.
    std::optional<std::string> saved(const std::string& key) {
        return CredentialsProvider::create(store)->keychain()->string(key);
    }

    facetta::EnvironmentRestorer restorer;
    std::shared_ptr<bedrune::FakeSecretStore> store = bedrune::FakeSecretStore::create();
    std::shared_ptr<SignInContainer> container = std::make_shared<SignInContainer>();
    std::shared_ptr<facetta_testing::RecordingAnalytics> analytics =
        std::make_shared<facetta_testing::RecordingAnalytics>();
};

// The blanks around the email are the point: the request carries it trimmed, while the keychain
// keeps it as typed and the next screen shows it with the blanks again.
TEST_F(SignIn, ASuccessWithTheBoxOnStoresTheTypedTextsAndTheNextScreenShowsThem) {
    Screen first = shownScreen();
    EXPECT_FALSE(first.view->rememberMe);
    first.view->rememberMe = true;
    first.view->email = " user@tavrin.test ";
    first.view->password = "secret password";
    // The texts were set directly on the view, so the controller has to be told that they changed.
    first.controller->fieldEdited();
    first.controller->signIn();
    ASSERT_EQ(container->requests.size(), 1U);
    EXPECT_EQ(std::get<facetta::authorization_action::login>(container->requests[0].action).email,
              "user@tavrin.test");
    // Sent before the request left, and the form is busy while it is out.
    EXPECT_EQ(container->requests[0].eventsSent, 1U);
    EXPECT_EQ(analytics->events().at(0), facetta::CoreEvent::loginButtonClicked());
    EXPECT_TRUE(first.view->processing);
    EXPECT_FALSE(first.view->secondaryEnabled);

    // No error and no reason means success, and only now may the entries be written.
    answer(first, std::nullopt, false);
    EXPECT_TRUE(first.view->secondaryEnabled);
    EXPECT_EQ(saved("userLogin"), " user@tavrin.test ");
    EXPECT_EQ(saved("userPassword"), "secret password");
    const auto items = store->items();
    ASSERT_EQ(items.size(), 2U);
    // The password is expected as the first of the two items.
    EXPECT_EQ(std::string(items[0].secret.begin(), items[0].secret.end()), "secret password");

    Screen next = shownScreen();
    EXPECT_TRUE(next.view->rememberMe);
    EXPECT_EQ(next.view->email, " user@tavrin.test ");
    EXPECT_EQ(next.view->password, "secret password");
    // Once per screen: a later appearance keeps what the fields hold.
    next.view->email = "changed";
    // Leaving and coming back runs the appearance hook a second time on the same screen. A second
    // prefill would raise fills to 2 and overwrite "changed".
    next.controller->viewWillDisappear();
    next.controller->viewWillAppear();
    settle(next);
    EXPECT_EQ(next.view->fills, 1);
    EXPECT_EQ(next.view->email, "changed");
}

// Signing in with the box off has to clear old entries first, so that they are gone even while the
// request is still out.
TEST_F(SignIn, TheBoxOffAtSignInRemovesBothEntriesBeforeTheRequestLeaves) {
    save("user@tavrin.test", "secret password");
    Screen screen = shownScreen();
    ASSERT_TRUE(screen.view->rememberMe);
    screen.view->rememberMe = false;  // as set by code: nothing removed yet
    EXPECT_TRUE(saved("userLogin"));
    screen.controller->signIn();
    // The request waits for the asynchronous removal, so it may not be there when signIn returns.
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return !container->requests.empty(); }));
    EXPECT_TRUE(container->requests[0].keychainEmpty);
    answer(screen, std::nullopt, false);
    // A success with the box off must not write the entries back.
    EXPECT_TRUE(store->items().empty());
}

// Here the controller is told of each change of the box, as a click would do. Turning it off acts
// at once, but turning it on only states a wish: the entries are written after a successful
// sign-in.
TEST_F(SignIn, TurningTheBoxOffRemovesAndTurningItOnStoresNothing) {
    save("user@tavrin.test", "secret password");
    Screen screen = shownScreen();
    screen.view->rememberMe = false;
    screen.controller->rememberMe(false);
    settle(screen);
    EXPECT_TRUE(store->items().empty());
    screen.view->rememberMe = true;
    screen.controller->rememberMe(true);
    settle(screen);
    EXPECT_TRUE(store->items().empty());
}

// An entry that exists but is empty counts the same as one that doesn't exist: half a pair neither
// checks the box nor fills the other field.
TEST_F(SignIn, OnlyBothNonEmptyEntriesCheckTheBoxAndFillTheFields) {
    struct Case {
        std::string login;
        std::string password;
    };
    const Case cases[] = {{"user@tavrin.test", ""}, {"", "secret password"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login + "/" + c.password);
        // A new store each round, so entries from the round before can't complete the pair.
        store = bedrune::FakeSecretStore::create();
        save(c.login, c.password);
        Screen screen = shownScreen();
        EXPECT_FALSE(screen.view->rememberMe);
        EXPECT_EQ(screen.view->fills, 0);
    }
    // One entry missing altogether.
    store = bedrune::FakeSecretStore::create();
    CredentialsProvider::create(store)->keychain()->insert("userLogin", Bytes{'u'});
    Screen screen = shownScreen();
    EXPECT_FALSE(screen.view->rememberMe);
    EXPECT_EQ(screen.view->fills, 0);
}

// Both hooks run before the stored entries arrive. An untouched form is then filled once, but
// after an edit nothing is filled, not even the password field that the user left alone.
TEST_F(SignIn, CredentialsArrivingAfterTheFirstAppearanceFillOnlyUntouchedFields) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        save("user@tavrin.test", "secret password");
        Screen screen = makeScreen();
        screen.controller->viewDidLoad();
        screen.controller->viewWillAppear();
        if (edited) {
            screen.view->email = "typed";
            screen.controller->fieldEdited();
        }
        settle(screen);
        EXPECT_EQ(screen.view->email, edited ? "typed" : "user@tavrin.test");
        EXPECT_EQ(screen.view->fills, edited ? 0 : 1);
    }
}

// The saved pair turns the box on at load, so a success would have stored "another password". That
// the old one survives is due to the failure alone.
TEST_F(SignIn, AFailureLeavesTheKeychainAlone) {
    save("user@tavrin.test", "secret password");
    Screen screen = shownScreen();
    screen.view->password = "another password";
    screen.controller->signIn();
    answer(screen, AuthorizationErrorReason::password, true);
    EXPECT_EQ(screen.view->error, "Wrong credentials");
    EXPECT_EQ(saved("userPassword"), "secret password");
}

// The log of a private home, on for the test and reset after it.
struct SignInScopedLog {
    // The member home is built before this body runs, so the logger is reset and switched on
    // inside the private home.
    SignInScopedLog() {
        platform::UserDefaults::resetForTesting();
        bedrune::Logger::resetForTesting();
        bedrune::Logger::makeLogging(true);
    }
    // Runs before home is destroyed, so the logger lets go of its state while the private home
    // still exists.
    ~SignInScopedLog() {
        bedrune::Logger::resetForTesting();
        platform::UserDefaults::resetForTesting();
    }
    // Counts lines, not occurrences: a line holding the text twice adds 1. A log that can't be
    // opened gives 0, so a check for 0 only says something beside another that finds a line in the
    // same log.
    std::size_t linesWith(const std::string& text) const {
        std::ifstream file(*bedrune::Logger::shared()->filePath());
        std::size_t count = 0;
        for (std::string line; std::getline(file, line);)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    testbed::ScopedHome home;
};

TEST_F(SignIn, RefusedKeychainWritesAreLoggedByEntryNameWithoutTheirValues) {
    SignInScopedLog log;
    // With creating and searching both refused, neither the store nor the removal below can
    // succeed, so each must report its two entries.
    store->failCalls(bedrune::FakeSecretStore::Call::createItem, bedrune::FakeSecretStore::failure());
    store->failCalls(bedrune::FakeSecretStore::Call::search, bedrune::FakeSecretStore::failure());
    Screen screen = makeScreen();
    // The password is the first argument and the login the second.
    screen.controller->credentialsProvider()->store("secret password", "user@tavrin.test");
    screen.controller->credentialsProvider()->remove();
    settle(screen);
    // Exactly one line for each entry and operation. These also prove that the log was written and
    // read, which gives the two checks for 0 below their meaning.
    EXPECT_EQ(log.linesWith("Could not store userPassword"), 1U);
    EXPECT_EQ(log.linesWith("Could not store userLogin"), 1U);
    EXPECT_EQ(log.linesWith("Could not remove userPassword"), 1U);
    EXPECT_EQ(log.linesWith("Could not remove userLogin"), 1U);
    EXPECT_EQ(log.linesWith("secret password"), 0U);
    EXPECT_EQ(log.linesWith("user@tavrin.test"), 0U);
    EXPECT_TRUE(store->items().empty());
}

}  // namespace
