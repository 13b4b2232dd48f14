#pragma once

#include <QImage>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "facetta/ControllerWidget.h"
#include "facetta/DrawerViewController.h"
#include "pantrel/ViewLifetime.h"

class QAbstractButton;

namespace platform {
class AnimatedValue;
}

namespace facetta {

class ApplicationMenuTooltipView;
class DrawerContainerView;
class HoverButton;
class LocationButton;
class SelectionableView;

// The tooltip's text key of each tab.
std::string_view drawerTooltipKey(DrawerItemIdentifier item);

// The drawer: a column of tabs with a highlight behind the open one and a tooltip beside each,
// and the container that slides out with the open tab's content. The container owns the content
// widgets it loads (once per controller) and calls their appearance hooks.
class DrawerWidget : public ControllerWidget, public DrawerView {
public:
    static constexpr int kTabColumnWidth = 52;
    static constexpr int kTabSide = 40;
    static constexpr double kWidthDuration = 0.2;

    explicit DrawerWidget(QWidget* parent = nullptr);
    ~DrawerWidget() override;

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // The tooltips reach beyond the drawer: they move into `host` (an ancestor), just under the
    // drawer, where the tabs' places are mapped.
    void setTooltipHost(QWidget* host);
    // Told after each change of the container's width.
    std::function<void()> widthChanged;

    void setLocationImage(const QImage& image);

    // DrawerView
    void setContainerWidth(double width) override;
    void animateContainerWidth(double width, std::function<void()> completion) override;
    void makeHighlight(bool hidden, DrawerItemIdentifier at, std::function<void()> completion) override;
    void moveHighlight(DrawerItemIdentifier to, std::function<void()> completion) override;
    void setContent(std::shared_ptr<pantrel::ViewController> content,
                    std::function<void()> completion) override;
    void focusContent(const std::shared_ptr<pantrel::ViewController>& content) override;
    void updateTooltips(bool shouldShow) override;
    void setPrivacyTabHidden(bool hidden) override;

    // Children, for the screen, tests and the gallery.
    QAbstractButton& tab(DrawerItemIdentifier item) const;
    LocationButton& locationTab() const { return *locationTab_; }
    ApplicationMenuTooltipView& tooltip(DrawerItemIdentifier item) const;
    SelectionableView& menuStack() const { return *menuStack_; }
    DrawerContainerView& container() const { return *container_; }
    double containerWidth() const;
    // No opening, closing or change of tab is under way: a click on a tab is taken.
    bool takesClicks() const;
    // The widget loaded for a content controller; none before its first showing.
    QWidget* loadedContent(const pantrel::ViewController& content) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* contentWidget(const std::shared_ptr<pantrel::ViewController>& content);
    std::shared_ptr<pantrel::ViewController> shownController() const;
    void applyWidth(double width);
    void placeTooltips();

    SelectionableView* menuStack_;
    LocationButton* locationTab_;
    std::array<QAbstractButton*, 4> tabs_{};
    std::array<QPointer<ApplicationMenuTooltipView>, 4> tooltips_{};
    DrawerContainerView* container_;
    std::unique_ptr<platform::AnimatedValue> width_;
    std::vector<std::pair<std::weak_ptr<pantrel::ViewController>, QPointer<QWidget>>> loaded_;
    std::weak_ptr<DrawerViewController> controller_;
    pantrel::ViewLifetime<DrawerView> lifetime_{*this};
};

}  // namespace facetta
