#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "facetta/AuthorizationFlow.h"
#include "facetta/SlideTabViewController.h"
#include "facetta/touchbar/TouchBar.h"

namespace facetta {

// The container of the signed-out user's steps: it slides between them, reporting each move, and
// relays every request of a step to the program off the GUI thread. It decides nothing about
// accounts; the steps act on the program's answers.
class AuthorizationTabViewController : public SlideTabViewController,
                                       public AuthorizationItemDelegate,
                                       public touchbar::TouchBarDelegate,
                                       public std::enable_shared_from_this<AuthorizationTabViewController> {
public:
    static constexpr std::string_view kTypeName = "AuthorizationTabViewController";
    std::string_view typeName() const override { return kTypeName; }

    static std::shared_ptr<AuthorizationTabViewController> create();

    // The steps, in tab order; each is the step screen of its identifier.
    void addStep(TabItemIdentifier identifier, std::shared_ptr<pantrel::ViewController> step);
    const std::vector<TabItemIdentifier>& stepIdentifiers() const { return identifiers_; }
    std::optional<TabItemIdentifier> selectedStep() const;

    // Read by the relay on a worker thread, hence under a lock.
    std::weak_ptr<AuthorizationTabViewControllerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<AuthorizationTabViewControllerDelegate> delegate);
    std::weak_ptr<UIAnalitycsManagement> analyticsManager() const { return analyticsManager_; }
    // Hands the same sink, or none, to every step.
    void setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager);

    // After a sign-out: every e-mail-and-password form forgets what was typed for the account.
    void forgetCredentials();

    // The first step: onboarding or sign-in, without an event.
    void startStory(bool shouldOnboard);
    using SlideTabViewController::select;
    void select(TabItemIdentifier identifier);

    void request(const AuthorizationItemAction& action, AuthorizationCompletion completion) override;
    void move(TabItemIdentifier to, TabItemIdentifier from) override;

    void viewDidLoad() override;

    static constexpr std::string_view kGroupItem = "groupItemIdentifier";
    // One group holding the selected step's bar; made again after every step change.
    std::shared_ptr<touchbar::TouchBar> touchBar();
    std::shared_ptr<touchbar::TouchBarItem> makeItem(touchbar::TouchBar& bar,
                                                     const std::string& identifier) override;

protected:
    AuthorizationTabViewController() = default;
    // Where the selected step's touch bar would be taken up again; nothing draws one here.
    virtual void touchBarInvalidated() {}

private:
    std::vector<TabItemIdentifier> identifiers_;
    mutable std::mutex mutex_;
    std::weak_ptr<AuthorizationTabViewControllerDelegate> delegate_;
    std::weak_ptr<UIAnalitycsManagement> analyticsManager_;
    std::shared_ptr<touchbar::TouchBar> touchBar_;
};

}  // namespace facetta
