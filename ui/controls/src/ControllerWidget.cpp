/*
 * Builds the widget for a view controller from content registered under the controller's type
 * name, then joins the two. loadView needs the main thread and a controller that is not null;
 * content that is absent or of another type stops the program.
 */
#include "facetta/ControllerWidget.h"

#include <string>
#include <utility>

#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/error/Fatal.h"

namespace facetta {

ControllerWidget::ControllerWidget(QWidget* parent) : QWidget(parent) {}

void ControllerWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    controller_ = std::move(controller);
    // A null controller is accepted and simply replaces the one held.
    if (controller_) controller_->setLoadedView(lifetime_.view());
}

std::unique_ptr<QWidget> loadView(std::shared_ptr<pantrel::ViewController> controller) {
    platform::requireMainThread("loadView");
    const std::string name(controller->typeName());
    const auto nib = Nib::named(name, std::string(kFrameworkBundleIdentifier));
    if (!nib) platform::fatal("Oh no! " + name + " view absent");
    std::unique_ptr<QObject> top = nib->instantiate(nullptr);
    auto* widget = dynamic_cast<ControllerWidget*>(top.get());
    if (widget == nullptr) platform::fatal("Oh no! " + name + " view absent");
    top.release();
    std::unique_ptr<QWidget> view(widget);
    widget->bind(controller);
    // Runs after bind, so the controller already has its view when it is told of the loading.
    controller->viewDidLoad();
    return view;
}

}  // namespace facetta
