#pragma once

#include <memory>
#include <string_view>
#include <utility>

namespace pantrel {

// What a storyboard makes: the widget-free controller of a screen, pane or window. Each concrete
// controller names itself with `static constexpr std::string_view kTypeName`, its identifier.
class Controller {
public:
    virtual ~Controller() = default;
};

// A controller whose view is a widget loaded for it from the content registered under its type
// name. The container that loads and shows the view calls the hooks.
class ViewController : public Controller {
public:
    virtual std::string_view typeName() const = 0;

    // True while the widget that shows this controller exists.
    bool isViewLoaded() const { return !loadedView_.expired(); }
    // Called by that widget when it takes this controller: the view counts as loaded while the
    // lifetime behind `view` lasts.
    void setLoadedView(std::weak_ptr<const void> view) { loadedView_ = std::move(view); }

    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

private:
    std::weak_ptr<const void> loadedView_;
};

class WindowController : public Controller {};

}  // namespace pantrel
