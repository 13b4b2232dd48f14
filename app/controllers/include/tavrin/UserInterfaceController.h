#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "bedrune/Loggable.h"
#include "facetta/CoreEvent.h"
#include "facetta/ScreenState.h"
#include "tavrin/ApplicationScreens.h"
#include "tavrin/HelperAgreementService.h"

namespace tavrin {

class InterfaceShell;

// What the interface asks of the program.
struct UserInterfaceRequest {
    enum class Kind { toggleConnection, signOut, windowDidBecomeMain, autoconnect };
    Kind kind;
    facetta::CoreEvent::Source source = facetta::CoreEvent::Source::window;  // toggleConnection only
    friend bool operator==(const UserInterfaceRequest&, const UserInterfaceRequest&) = default;
};

class UserInterfaceControllerDelegate {
public:
    virtual ~UserInterfaceControllerDelegate() = default;
    virtual void userInterfaceControllerDidRequest(const UserInterfaceRequest& request) = 0;
};

// The program's one door into the screens: starts them in a mode, moves them with the program's
// states, shows the window, asks the helper question, and hands the screens' requests to its
// delegate. Main thread only.
class UserInterfaceController : public ApplicationScreens,
                                public HelperAgreementService,
                                public bedrune::Loggable<UserInterfaceController>,
                                public std::enable_shared_from_this<UserInterfaceController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "UserInterfaceController";
    static constexpr std::chrono::milliseconds kActivationDelay{200};
    // A hidden window shows no main screen to trigger autoconnect: it runs this long after the
    // signed-in set-up instead.
    static constexpr std::chrono::seconds kHiddenAutoconnectDelay{2};
    enum class StatusItem { openApplication, logIn, toggleVPN };

    static std::shared_ptr<UserInterfaceController> create(std::shared_ptr<InterfaceShell> shell);
    UserInterfaceController(Private, std::shared_ptr<InterfaceShell> shell);

    void setDelegate(std::weak_ptr<UserInterfaceControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void showWindow(std::function<void()> completion = {});
    bool isWindowVisible() const;

    // ApplicationScreens.
    void start(StartMode mode) override;
    void showLoading() override;
    void showSignedIn() override;
    void showSignedOut() override;
    void update(tessary::ConnectionState state) override;
    void setupLocationButton(const LocationLabel& label) override;
    void setupQuality(std::shared_ptr<facetta::QualityRepresentable> quality, bool hide) override;
    void setupIP(const std::string& address) override;
    void setupKillSwitch(bool running) override;
    void setOnline(bool online) override;
    void presentAlert(const ApplicationAlert& alert, std::function<void()> dismissed) override;
    std::shared_ptr<AgreementController> agreementController() const override { return agreementController_; }

    void requestHelperPermission(std::function<void(bool agreed)> answer) override;

    // The screens' events.
    void statusItemDidSelect(StatusItem item);
    void vpnButtonClicked();
    void touchBarToggled();
    void mainScreenDidAppear();
    void windowDidBecomeMain();
    void windowWillClose();
    void signOutChosen();

private:
    void request(UserInterfaceRequest request);
    // Once per signed-in user, whichever comes first: the main screen shown, or the delay with a
    // hidden window.
    void autoconnectOnce();

    const std::shared_ptr<InterfaceShell> shell_;
    const std::shared_ptr<AgreementController> agreementController_;
    std::weak_ptr<UserInterfaceControllerDelegate> delegate_;
    bool isSignedIn_ = false;
    bool autoconnectConsidered_ = false;
};

// How the interface shows a connection state.
facetta::ScreenState screenState(tessary::ConnectionState state);

}  // namespace tavrin
