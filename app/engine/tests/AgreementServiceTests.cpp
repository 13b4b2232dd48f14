/*
 * Checks how the agreement service decides whether the helper is ready, by running one table of
 * cases against a scripted helper control and a delegate with a fixed answer. Each case sets the
 * installed state, the permission and the results of both operations, then calls checkHelper once.
 * The test compares the reported readiness, the exact order of install and uninstall calls, and
 * whether the user was asked. It also compares thread identities, because the question must not
 * run on the thread that delivered the helper state.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bedrune/ComparisonResult.h"
#include "helper/HelperControls.h"
#include "tavrin/AgreementService.h"
#include "testbed/Recorder.h"

namespace tavrin {
namespace {

using bedrune::ComparisonResult;

// The helper client's state control, answering at once on the caller's thread.
class ScriptedStateControl : public helper::HelperStateControl {
public:
    // Compares the installed helper with the wanted version: ascending is older, descending is
    // newer, and no value means that none is installed.
    std::optional<ComparisonResult> state;
    bool permissions = false;
    bool installResult = true;
    bool uninstallResult = true;

    void install(std::function<void(bool)> completion) override {
        calls.record("install");
        completion(installResult);
    }
    void uninstall(std::function<void(bool)> completion) override {
        calls.record("uninstall");
        completion(uninstallResult);
    }
    void obtainHelperState(std::function<void(std::optional<ComparisonResult>)> completion) override {
        // Noted before completing, so that it is already set when the completion leads to a
        // question.
        answeringThread = std::this_thread::get_id();
        completion(state);
    }
    bool hasPermissions() const override { return permissions; }

    testbed::Recorder<std::string> calls;
    std::thread::id answeringThread;
};

// Gives the same answer to every install question and notes the thread of each. The mutex is there
// because the question arrives on another thread than the one that reads the list.
class InstallQuestion : public AgreementServiceDelegate {
public:
    explicit InstallQuestion(bool answer) : answer_(answer) {}
    bool agreementServiceShouldInstallHelper(AgreementService&) override {
        std::lock_guard lock(mutex_);
        askedOn.push_back(std::this_thread::get_id());
        return answer_;
    }
    void agreementService(AgreementService&, const std::shared_ptr<skyvet::WiFiRecord>&,
                          std::function<void(std::optional<std::string>)>) override {}
    std::vector<std::thread::id> asked() const {
        std::lock_guard lock(mutex_);
        return askedOn;
    }

private:
    const bool answer_;
    mutable std::mutex mutex_;
    std::vector<std::thread::id> askedOn;
};

// With none, the service gets no delegate at all, which differs from a refusal: the "none
// installed, no delegate" case still installs, while a refusal leads to no calls.
enum class Delegate { none, agrees, refuses };

// One row of the table: the first fields script the helper and the user, while asked, calls and
// answer are what the test expects.
struct Branch {
    const char* name;
    std::optional<ComparisonResult> state;
    bool permissions;
    Delegate delegate;
    bool uninstallResult;
    bool installResult;
    bool asked;
    std::vector<std::string> calls;
    bool answer;
};

// Refusing delegates in rows that expect no question make a wrong question visible: for "same
// version" the refusal would turn the expected true into false. A newer helper is removed before
// the install, and a failed removal ends the check, so "newer, removal fails" records only
// "uninstall" and answers false.
TEST(AgreementServiceTest, EachBranchAsksInstallsOrReplacesAsTheVersionsSay) {
    // clang-format off
    const Branch branches[] = {
        // name                          installed state                     permission delegate  uninstall install asked calls                    answer
        {"same version",                 ComparisonResult::orderedSame,       false, Delegate::refuses, true,  true,  false, {},                      true},
        {"older, with permission",       ComparisonResult::orderedAscending,  true,  Delegate::refuses, true,  false, false, {"install"},             false},
        {"none installed, no delegate",  std::nullopt,                        false, Delegate::none,    true,  true,  false, {"install"},             true},
        {"none installed, user agrees",  std::nullopt,                        false, Delegate::agrees,  true,  true,  true,  {"install"},             true},
        {"older, user refuses",          ComparisonResult::orderedAscending,  false, Delegate::refuses, true,  true,  true,  {},                      false},
        {"newer, replaced",              ComparisonResult::orderedDescending, true,  Delegate::none,    true,  true,  false, {"uninstall", "install"}, true},
        {"newer, removal fails",         ComparisonResult::orderedDescending, false, Delegate::agrees,  false, true,  true,  {"uninstall"},           false},
        {"newer, user refuses",          ComparisonResult::orderedDescending, false, Delegate::refuses, true,  true,  true,  {},                      false},
    };
    // clang-format on
    for (const auto& branch : branches) {
        SCOPED_TRACE(branch.name);
        const auto control = std::make_shared<ScriptedStateControl>();
        control->state = branch.state;
        control->permissions = branch.permissions;
        control->installResult = branch.installResult;
        control->uninstallResult = branch.uninstallResult;
        const auto service = AgreementService::create(control);
        std::shared_ptr<InstallQuestion> delegate;
        if (branch.delegate != Delegate::none) {
            delegate = std::make_shared<InstallQuestion>(branch.delegate == Delegate::agrees);
            service->setDelegate(delegate);
        }
        testbed::Recorder<bool> answers;
        service->checkHelper([&answers](bool ready) { answers.record(ready); });
        // The answer may come from another thread, so the checks below wait for it. It also keeps
        // the recorder, captured by reference, alive until the callback has used it.
        ASSERT_TRUE(answers.waitForCount(1));
        EXPECT_EQ(answers.values(), std::vector<bool>{branch.answer});
        EXPECT_EQ(control->calls.values(), branch.calls);
        if (delegate) {
            const auto asked = delegate->asked();
            EXPECT_EQ(asked.size(), branch.asked ? 1u : 0u);
            // The question may block until the user answers: never on the helper's callback thread.
            for (const auto thread : asked) EXPECT_NE(thread, control->answeringThread);
        }
    }
}

}  // namespace
}  // namespace tavrin
