#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bedrune/Loggable.h"
#include "facetta/ApplicationScreenTouchBarControlling.h"
#include "facetta/DrawerViewController.h"
#include "facetta/ScreenState.h"
#include "facetta/SupportViewsPresenter.h"
#include "pantrel/Controller.h"

namespace facetta {

class ApplicationScreenConditionable;
class ApplicationScreenViewController;
class QualityRepresentable;
class UIAnalitycsManagement;

// What the user clicked. The account button comes with where it is on screen (y up) and whether
// its window is visible, for the popover that opens at it.
struct ApplicationScreenButtonType {
    enum class Kind { accountDetails, help, vpnButton, checkIP };
    Kind kind = Kind::vpnButton;
    QRectF accountButtonRect;
    bool windowVisible = false;
};

class ApplicationScreenViewControllerDelegate {
public:
    virtual ~ApplicationScreenViewControllerDelegate() = default;
    virtual void applicationScreenDidClick(ApplicationScreenViewController& screen,
                                           const ApplicationScreenButtonType& button) = 0;
    virtual void applicationScreenDidAppear(ApplicationScreenViewController& screen) = 0;
};

// What the main screen's widget shows.
class ApplicationScreenView {
public:
    virtual ~ApplicationScreenView() = default;

    virtual void applyInfoState(ScreenState state) = 0;
    virtual void setupKillSwitch(bool running) = 0;
    virtual bool isKillSwitchShown() const = 0;
    virtual void setupLocation(const QString& title, const QImage& image,
                               const std::optional<QString>& subtitle) = 0;
    // The drawer's location tab shows the flag too.
    virtual void setDrawerLocationImage(const QImage& image) = 0;
    virtual void setupQuality(const QualityRepresentable* quality, bool shouldHide) = 0;
    virtual void setupIP(const QString& address) = 0;
    virtual void setAccountName(const QString& name) = 0;

    // The connect button.
    virtual void applyButtonState(ScreenState state, bool animated) = 0;
    virtual ScreenState buttonLastState() const = 0;
    // False until the button was first shown: only its remembered state changes then.
    virtual bool buttonHasLayer() const = 0;
    virtual void setButtonLastState(ScreenState state) = 0;

    // The bottom panel.
    virtual void showBanner(const QString& message, const QString& buttonTitle,
                            std::function<void()> action) = 0;
    virtual void showSpinnerBanner(const QString& message) = 0;
    virtual void hideBanner() = 0;
    virtual void showUpdate(std::function<void()> action) = 0;
    virtual void hideUpdate() = 0;

    virtual void presentSheet(std::shared_ptr<pantrel::ViewController> controller) = 0;
    virtual ApplicationScreenButtonType accountButtonPlace() const = 0;
};

// The main screen: the connect button, the info view, the account button, the bottom panel and
// the drawer. It shows what the program pushes into it and hands every click to its delegate.
// Widget-free; main thread only.
class ApplicationScreenViewController : public pantrel::ViewController,
                                        public SupportViewsPresenter,
                                        public DrawerViewControllerDelegate,
                                        public bedrune::Loggable<ApplicationScreenViewController>,
                                        public std::enable_shared_from_this<ApplicationScreenViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "ApplicationScreenViewController";
    // The connect button keeps at least this far from the drawer's trailing edge.
    static constexpr double kButtonDrawerSpacing = 113;

    static std::shared_ptr<ApplicationScreenViewController> create();
    explicit ApplicationScreenViewController(Private) {}

    std::string_view typeName() const override { return kTypeName; }
    void setView(std::weak_ptr<ApplicationScreenView> view) { view_ = std::move(view); }

    void setDelegate(std::weak_ptr<ApplicationScreenViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The drawer's tab events go to the same sink.
    void setAnalyticsManager(std::weak_ptr<UIAnalitycsManagement> manager);
    const std::shared_ptr<ApplicationScreenConditionable>& conditionManager() const {
        return conditionManager_;
    }
    void setConditionManager(std::shared_ptr<ApplicationScreenConditionable> manager) {
        conditionManager_ = std::move(manager);
    }
    void setApplicationScreenTouchBarController(
        std::shared_ptr<ApplicationScreenTouchBarControlling> controller);
    // The touch-bar controller's current bar, followed through its rebuilds; none without one.
    std::shared_ptr<touchbar::TouchBar> touchBar() const;

    const std::shared_ptr<DrawerViewController>& drawerController() const { return drawerController_; }
    const std::optional<ScreenState>& currentState() const { return currentState_; }

    void setupVPNState(ScreenState state);
    void setupKillSwitch(bool running);
    void setupLocationButton(const QString& title, const QImage& locationImage,
                             const std::optional<QString>& subtitle);
    void setupQuality(const QualityRepresentable* quality, bool shouldHide);
    void setupIP(const QString& ip);
    void setupAccountName(const QString& name);
    // The drawer's contents, held weakly; none leaves a tab without content.
    void configureDrawer(std::weak_ptr<pantrel::ViewController> locations,
                         std::weak_ptr<pantrel::ViewController> general,
                         std::weak_ptr<pantrel::ViewController> privacy,
                         std::weak_ptr<pantrel::ViewController> advanced);
    void select(DrawerItemIdentifier item);

    // The widget's clicks.
    void toggleVPN();
    void accountDetailsClick();
    void helpClick();
    void infoDetailsClick();
    void infoLocationClick();

    void viewDidLoad() override;
    void viewDidAppear() override;

    // SupportViewsPresenter
    void showAlertBanner(const QString& message, const std::optional<QString>& buttonTitle,
                         std::function<void()> action) override;
    void hideAlertBanner() override;
    void hideUpdate() override;
    void showUpdate(std::function<void()> action) override;
    void presentConfirmationSheet(const QString& message, const QString& agreeTitle,
                                  const std::optional<QString>& disagreeTitle,
                                  std::function<void()> agreeHandler,
                                  std::function<void()> disagreeHandler) override;
    void presentSheet(std::shared_ptr<pantrel::ViewController> controller) override;

    // DrawerViewControllerDelegate
    bool drawerShouldSelect(DrawerViewController& drawer, DrawerItemIdentifier item) override;
    std::shared_ptr<pantrel::ViewController> drawerViewControllerFor(DrawerViewController& drawer,
                                                                     DrawerItemIdentifier item) override;

private:
    std::shared_ptr<ApplicationScreenView> view() const;
    void tell(const ApplicationScreenButtonType& button);

    std::weak_ptr<ApplicationScreenView> view_;
    std::weak_ptr<ApplicationScreenViewControllerDelegate> delegate_;
    std::weak_ptr<UIAnalitycsManagement> analyticsManager_;
    std::shared_ptr<ApplicationScreenConditionable> conditionManager_;
    std::shared_ptr<DrawerViewController> drawerController_;
    std::optional<ScreenState> currentState_;
    std::shared_ptr<ApplicationScreenTouchBarControlling> touchBarController_;
    std::weak_ptr<pantrel::ViewController> locationsViewController_;
    std::weak_ptr<pantrel::ViewController> generalViewController_;
    std::weak_ptr<pantrel::ViewController> privacyViewController_;
    std::weak_ptr<pantrel::ViewController> advancedViewController_;
};

}  // namespace facetta
