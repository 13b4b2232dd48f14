// A password typed into the real sign-in screen with remember-me on goes to the Secret Service and
// nowhere else on disk: not the log, the settings, the keyring's files or the runtime folder, in
// no encoding a careless write would use.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ScriptedProgram.h"
#include "bedrune/KeychainManager.h"
#include "bedrune/Logger.h"
#include "facetta/AuthorizationFormWidgets.h"
#include "facetta/AuthorizationTabWidget.h"
#include "facetta/Checkbox.h"
#include "facetta/Environment.h"
#include "facetta/HoverButton.h"
#include "facetta/SlideTabWidget.h"
#include "facetta/Storyboard.h"
#include "facetta/TextFieldView.h"
#include "facetta_testing/EnvironmentRestorer.h"
#include "platform_keychain_testing/KeyringTest.h"
#include "testbed/LogCapture.h"
#include "testbed/ScopedEnv.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

namespace fs = std::filesystem;
using account_test::ScriptedProgram;
using facetta::TabItemIdentifier;

constexpr const char* kSentinelService = "com.tavrin.tests.sentinel";
constexpr const char* kSentinelGroup = "group.tavrin.tests.sentinel";
constexpr const char* kSentinelEmail = "sentinel@tavrin.test";

// Fresh for every run, so that no earlier run's leftovers can be mistaken for this run's leak.
std::string randomSentinel() {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string sentinel = "Pw";
    for (int i = 0; i < 24; ++i) sentinel += kAlphabet[pick(device)];
    return sentinel;
}

// The texts a file holding the secret would contain: the secret itself, its UTF-16 forms, and
// for each of the three places it can start within Base64's 3-byte groups, the characters that
// depend on the secret's bytes alone.
std::vector<std::string> leakForms(const std::string& secret) {
    std::vector<std::string> forms{secret};
    std::string little;
    std::string big;
    for (const char c : secret) {  // the sentinel is ASCII
        little += c;
        little += '\0';
        big += '\0';
        big += c;
    }
    forms.push_back(little);
    forms.push_back(big);
    for (int offset = 0; offset < 3; ++offset) {
        const QByteArray shifted = QByteArray(offset, '\0') + QByteArray::fromStdString(secret);
        const QByteArray encoded = shifted.toBase64();
        const auto firstGroup = offset == 0 ? 0 : 1;
        const auto endGroup = shifted.size() / 3;
        forms.push_back(encoded.mid(4 * firstGroup, 4 * (endGroup - firstGroup)).toStdString());
    }
    return forms;
}

// Every regular file under the folder that holds one of the texts.
std::vector<fs::path> filesHoldingAny(const fs::path& folder, const std::vector<std::string>& texts) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        if (!entry.is_regular_file(ignored)) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const auto& text : texts) {
            if (content.find(text) != std::string::npos) {
                found.push_back(entry.path());
                break;
            }
        }
    }
    return found;
}

class SignInSentinel : public platform_keychain_testing::KeyringTest {
protected:
    void SetUp() override {
        KeyringTest::SetUp();
        facetta::Environment::configure("tavrin.test", "", kSentinelService, kSentinelGroup, true);
    }
    void TearDown() override {
        screen.reset();
        container.reset();
        testbed_desktop::drainUi();
        KeyringTest::TearDown();
    }

    // The signed-out steps as the storyboard makes them, answered by the program, at the window's
    // size, on sign-in once its saved credentials have been read.
    void showSteps() {
        container =
            facetta::initial<facetta::AuthorizationTabViewController>(facetta::Storyboard::authorization);
        container->setDelegate(program);
        std::unique_ptr<QWidget> view = facetta::loadView(container);
        screen.reset(dynamic_cast<facetta::AuthorizationTabWidget*>(view.release()));
        ASSERT_TRUE(screen);
        signIn = dynamic_cast<facetta::SignInWidget*>(screen->tabView()->widget(0));
        ASSERT_NE(signIn, nullptr);
        screen->resize(370, 575);
        container->viewWillAppear();
        screen->show();
        container->viewDidAppear();
        settleKeychain();
    }
    // Every keychain call asked for so far has answered: the provider's queue is serial.
    void settleKeychain() {
        const auto step = std::dynamic_pointer_cast<facetta::SignInViewController>(container->tabs().front());
        bool done = false;
        step->credentialsProvider()->read([&](facetta::StoredCredentials) { done = true; });
        ASSERT_TRUE(testbed_desktop::waitForUi([&] { return done; }));
    }
    void type(const std::string& email, const std::string& password) {
        QTest::keyClicks(signIn->emailView->textField, QString::fromStdString(email));
        QTest::keyClicks(signIn->passwordView->textField, QString::fromStdString(password));
    }
    // Clicks sign-in with the given answer waiting, until the step has handled it.
    void signInAnswered(ScriptedProgram::Answer answer) {
        const auto before = program->requests().size();
        program->answerNext(std::move(answer));
        QTest::mouseClick(signIn->actionButton, Qt::LeftButton);
        ASSERT_TRUE(testbed_desktop::waitForUi(
            [&] { return program->requests().size() == before + 1 && signIn->actionButton->isEnabled(); }));
        settleKeychain();
    }
    std::optional<std::string> saved(std::string_view key) const {
        return bedrune::KeychainManager::with([](bedrune::KeychainSettings& settings) {
                   settings.setService(kSentinelService);
                   settings.setAccessGroup(kSentinelGroup);
                   settings.setSynchronizable(false);
                   settings.setAccessibility(bedrune::Accessibility::unlocked(true));
               })
            ->string(std::string(key));
    }

    // Logging on, its file in the scratch folder the keyring's files and runtime folder share.
    testbed::LogCapture log;
    facetta::EnvironmentRestorer restorer;
    const std::string sentinel = randomSentinel();
    std::shared_ptr<ScriptedProgram> program = std::make_shared<ScriptedProgram>();
    std::shared_ptr<facetta::AuthorizationTabViewController> container;
    std::unique_ptr<facetta::AuthorizationTabWidget> screen;
    facetta::SignInWidget* signIn = nullptr;
};

TEST_F(SignInSentinel, ThePasswordIsInTheKeyringAndInNoFileUnderTheScratchFolder) {
    showSteps();
    QTest::mouseClick(signIn->rememberMe, Qt::LeftButton);
    ASSERT_TRUE(signIn->isRememberMeChecked());
    type(" " + std::string(kSentinelEmail) + " ", sentinel);

    signInAnswered({});
    signInAnswered(ScriptedProgram::refusal(facetta::AuthorizationErrorReason::password));
    signInAnswered(ScriptedProgram::refusal(facetta::AuthorizationErrorReason::locked));
    EXPECT_EQ(container->selectedStep(), TabItemIdentifier::otpCheck);
    const facetta::AuthorizationItemAction asked =
        facetta::authorization_action::login{kSentinelEmail, sentinel};
    EXPECT_EQ(program->requests(), std::vector(3, asked));
    EXPECT_EQ(saved("userPassword"), sentinel);

    const std::string marker = "sentinel-scan-marker-" + sentinel.substr(2, 6);
    bedrune::Logger::log(marker);
    const fs::path root = log.home().root();
    const auto logFile = bedrune::Logger::shared()->filePath();
    ASSERT_TRUE(logFile && logFile->string().starts_with(root.string()));
    // The scan reaches the log and the keyring's own file, and finds only what is planted.
    EXPECT_EQ(filesHoldingAny(root, {marker}), std::vector{*logFile});
    EXPECT_TRUE(fs::exists(log.home().dataHome() / "keyrings" / "login.keyring"));
    EXPECT_EQ(filesHoldingAny(root, leakForms(sentinel)), std::vector<fs::path>{});

    const fs::path planted = root / "planted" / "deeper" / "copy.bin";
    fs::create_directories(planted.parent_path());
    const QByteArray secret = QByteArray::fromStdString(sentinel);
    const QByteArray written[] = {
        "before " + secret + " after",
        QByteArray(reinterpret_cast<const char*>(QString::fromStdString(sentinel).utf16()),
                   static_cast<qsizetype>(sentinel.size() * 2)),
        ("x" + secret + "yz").toBase64(),
        ("xy" + secret + "z").toBase64(),
        (secret + "xyz").toBase64(),
    };
    for (const QByteArray& content : written) {
        std::ofstream(planted, std::ios::binary | std::ios::trunc).write(content.constData(), content.size());
        EXPECT_EQ(filesHoldingAny(root, leakForms(sentinel)), std::vector{planted}) << content.toStdString();
    }
    fs::remove_all(root / "planted");
}

TEST_F(SignInSentinel, WithoutASessionBusNothingIsStoredAndTheLogLineHoldsNoPassword) {
    ASSERT_TRUE(session_->stop());
    testbed::ScopedEnv noBus;
    noBus.set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    showSteps();
    QTest::mouseClick(signIn->rememberMe, Qt::LeftButton);
    type(kSentinelEmail, sentinel);
    signInAnswered({});

    EXPECT_EQ(program->requests().size(), 1u);
    // One line per refused write, naming the entry; the scan below shows none holds the password.
    EXPECT_EQ(log.lines("Could not store userPassword").size(), 1u);
    EXPECT_EQ(log.lines("Could not store userLogin").size(), 1u);
    EXPECT_EQ(filesHoldingAny(log.home().root(), leakForms(sentinel)), std::vector<fs::path>{});
}

}  // namespace
