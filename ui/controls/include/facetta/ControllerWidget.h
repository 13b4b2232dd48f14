#pragma once

#include <QWidget>
#include <memory>

#include "pantrel/Controller.h"
#include "pantrel/ViewLifetime.h"

namespace facetta {

// The widget that shows a view controller: it holds the controller, and the controller counts its
// view as loaded while this widget exists. A screen's widget overrides `bind`, calls the base's
// first, then hands the controller its typed view through a `pantrel::ViewLifetime` of its own.
class ControllerWidget : public QWidget {
public:
    explicit ControllerWidget(QWidget* parent = nullptr);

    virtual void bind(std::shared_ptr<pantrel::ViewController> controller);
    const std::shared_ptr<pantrel::ViewController>& controller() const { return controller_; }

private:
    std::shared_ptr<pantrel::ViewController> controller_;
    pantrel::ViewLifetime<ControllerWidget> lifetime_{*this};
};

// Makes the controller's view from the content registered in the interface library's bundle under
// its type name (a ControllerWidget), binds the controller to it, then calls `viewDidLoad()`. The
// caller owns the view and calls the appearance hooks as it shows and hides it. No such content
// is a defect of the shipped interface and stops the program.
std::unique_ptr<QWidget> loadView(std::shared_ptr<pantrel::ViewController> controller);

}  // namespace facetta
