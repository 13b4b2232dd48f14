#pragma once

#include <QPointer>
#include <memory>

#include "facetta/ApplicationScreenViewController.h"
#include "facetta/ControllerWidget.h"
#include "pantrel/ViewLifetime.h"

class QSpacerItem;
class QHBoxLayout;

namespace facetta {

class BottomPanel;
class DrawerWidget;
class HoverButton;
class InfoView;
class VPNButton;
class VPNButtonBackgroundView;

// The least room between the drawer's trailing edge and the column that holds the connect button,
// so that the button keeps `ApplicationScreenViewController::kButtonDrawerSpacing` from it.
int connectColumnLeadingRoom(int columnWidth, int buttonWidth);

// The main screen: the drawer at the leading edge; beside it a column with the account button,
// the connect button over its breathing background and the info view; the bottom panel below.
// Right to left, Qt's layouts put the drawer at the right.
class ApplicationScreenWidget : public ControllerWidget, public ApplicationScreenView {
public:
    static constexpr int kWidth = 710;
    static constexpr int kHeight = 575;
    static constexpr int kColumnWidth = 320;
    static constexpr int kButtonSide = 144;
    // The breathing discs reach well beyond the button.
    static constexpr int kBackgroundSide = 388;

    explicit ApplicationScreenWidget(QWidget* parent = nullptr);
    ~ApplicationScreenWidget() override;

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // ApplicationScreenView
    void applyInfoState(ScreenState state) override;
    void setupKillSwitch(bool running) override;
    bool isKillSwitchShown() const override;
    void setupLocation(const QString& title, const QImage& image,
                       const std::optional<QString>& subtitle) override;
    void setDrawerLocationImage(const QImage& image) override;
    void setupQuality(const QualityRepresentable* quality, bool shouldHide) override;
    void setupIP(const QString& address) override;
    void setAccountName(const QString& name) override;
    void applyButtonState(ScreenState state, bool animated) override;
    ScreenState buttonLastState() const override;
    bool buttonHasLayer() const override { return buttonShown_; }
    void setButtonLastState(ScreenState state) override;
    void showBanner(const QString& message, const QString& buttonTitle,
                    std::function<void()> action) override;
    void showSpinnerBanner(const QString& message) override;
    void hideBanner() override;
    void showUpdate(std::function<void()> action) override;
    void hideUpdate() override;
    void presentSheet(std::shared_ptr<pantrel::ViewController> controller) override;
    ApplicationScreenButtonType accountButtonPlace() const override;

    // Children, for tests, the gallery and the benchmarks.
    VPNButton& connectButton() const { return *button_; }
    VPNButtonBackgroundView& buttonBackground() const { return *background_; }
    InfoView& infoView() const { return *infoView_; }
    BottomPanel& bottomPanel() const { return *bottomPanel_; }
    HoverButton& accountButton() const { return *accountButton_; }
    // None until a controller is bound.
    DrawerWidget* drawer() const { return drawer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    void placeBackground();

    QHBoxLayout* body_;
    VPNButtonBackgroundView* background_;
    VPNButton* button_;
    InfoView* infoView_;
    BottomPanel* bottomPanel_;
    HoverButton* accountButton_;
    QPointer<DrawerWidget> drawer_;
    bool buttonShown_ = false;
    std::weak_ptr<ApplicationScreenViewController> controller_;
    pantrel::ViewLifetime<ApplicationScreenView> lifetime_{*this};
};

}  // namespace facetta
