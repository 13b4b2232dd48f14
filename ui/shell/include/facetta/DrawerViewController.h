#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "facetta/Configuration.h"
#include "pantrel/Controller.h"

namespace facetta {

class UIAnalitycsManagement;

// The drawer's tabs, in the order of their column.
enum class DrawerItemIdentifier { location, general, advanced, privacy };
inline constexpr std::array kDrawerItems{DrawerItemIdentifier::location, DrawerItemIdentifier::general,
                                         DrawerItemIdentifier::advanced, DrawerItemIdentifier::privacy};

// Whether a build with these features has a privacy tab at all.
bool privacyTabAvailable();

class DrawerViewController;

// The main screen: which tabs may open and what each shows.
class DrawerViewControllerDelegate {
public:
    virtual ~DrawerViewControllerDelegate() = default;
    virtual bool drawerShouldSelect(DrawerViewController& drawer, DrawerItemIdentifier item) = 0;
    virtual std::shared_ptr<pantrel::ViewController> drawerViewControllerFor(DrawerViewController& drawer,
                                                                             DrawerItemIdentifier item) = 0;
    // The drawer closed and hands the keyboard back.
    virtual void drawerDidReturnFocus(DrawerViewController&) {}
};

// What the drawer's widget does. Each animation ends by calling its completion, on the main queue.
class DrawerView {
public:
    virtual ~DrawerView() = default;
    // The container's width at once, without animation.
    virtual void setContainerWidth(double width) = 0;
    // 0.2 s to the width: ease-out when opening, ease-in when closing.
    virtual void animateContainerWidth(double width, std::function<void()> completion) = 0;
    // The highlight appears or disappears at the item's tab.
    virtual void makeHighlight(bool hidden, DrawerItemIdentifier at, std::function<void()> completion) = 0;
    virtual void moveHighlight(DrawerItemIdentifier to, std::function<void()> completion) = 0;
    // Fades the shown content out (0.2 s), then the new one in (0.2 s); none only fades out.
    virtual void setContent(std::shared_ptr<pantrel::ViewController> content,
                            std::function<void()> completion) = 0;
    // None: nothing of the drawer keeps the keyboard.
    virtual void focusContent(const std::shared_ptr<pantrel::ViewController>& content) = 0;
    virtual void updateTooltips(bool shouldShow) = 0;
    virtual void setPrivacyTabHidden(bool hidden) = 0;
};

// The side drawer of the main screen: a column of tabs that slide a 288-point container out with
// the tab's content, cross-fade to another tab's, and slide shut when the open tab is clicked
// again. Widget-free; main thread only.
class DrawerViewController : public pantrel::ViewController,
                             public ConfigurationObserver,
                             public std::enable_shared_from_this<DrawerViewController> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "DrawerViewController";
    static constexpr double kWidth = 288;

    static std::shared_ptr<DrawerViewController> create();
    explicit DrawerViewController(Private) {}

    std::string_view typeName() const override { return kTypeName; }
    void setView(std::weak_ptr<DrawerView> view) { view_ = std::move(view); }
    void setDelegate(std::weak_ptr<DrawerViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void setAnalitycsManager(std::weak_ptr<UIAnalitycsManagement> manager) {
        analitycsManager_ = std::move(manager);
    }

    const std::optional<DrawerItemIdentifier>& selectedItem() const { return selectedItem_; }
    bool isUserInteractionDisabled() const { return isUserInteractionDisabled_; }

    // A tab's click: ignored while a selection animates; its analytics event follows the selection.
    void menuClick(DrawerItemIdentifier item);
    // The main screen's request: one made while a selection animates waits for its end (the latest
    // such request wins), so content and highlight never part.
    void select(DrawerItemIdentifier item, std::function<void()> completion = {});

    void viewDidLoad() override;
    // The privacy tab comes and goes with its features.
    void configurationDidChange() override;

private:
    std::shared_ptr<DrawerView> view() const;
    void start(DrawerItemIdentifier item, std::function<void()> completion);
    void open(DrawerItemIdentifier item);
    void switchContent(DrawerItemIdentifier item);
    void close(DrawerItemIdentifier from, std::function<void()> completion);
    void finish();
    std::shared_ptr<pantrel::ViewController> contentFor(DrawerItemIdentifier item);
    void sendClickEvent(DrawerItemIdentifier item) const;

    std::weak_ptr<DrawerView> view_;
    std::weak_ptr<DrawerViewControllerDelegate> delegate_;
    std::weak_ptr<UIAnalitycsManagement> analitycsManager_;
    std::optional<DrawerItemIdentifier> selectedItem_;
    bool isUserInteractionDisabled_ = false;
    std::optional<DrawerItemIdentifier> pendingSelect_;
};

}  // namespace facetta
