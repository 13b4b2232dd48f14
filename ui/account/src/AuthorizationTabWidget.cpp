/*
 * Builds the widget that shows the step container and registers it under the container
 * controller's type name. Binding loads a view for each of the controller's tabs, puts them into
 * the slide tab widget, then gives that widget's view to the controller.
 */
#include "facetta/AuthorizationTabWidget.h"

#include <QVBoxLayout>

#include "facetta/AuthorizationTabViewController.h"
#include "facetta/ContentRegistry.h"
#include "facetta/FrameworkBundle.h"
#include "facetta/SlideTabWidget.h"

namespace facetta {
namespace {

const bool kAuthorizationTabWidgetRegistered = [] {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier),
                                  std::string(AuthorizationTabViewController::kTypeName),
                                  [](QObject*) { return std::make_unique<AuthorizationTabWidget>(); });
    return true;
}();

}  // namespace

AuthorizationTabWidget::AuthorizationTabWidget(QWidget* parent) : ControllerWidget(parent) {
    resize(370, 575);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabView_ = new SlideTabWidget(this);
    layout->addWidget(tabView_);
}

void AuthorizationTabWidget::bind(std::shared_ptr<pantrel::ViewController> controller) {
    ControllerWidget::bind(controller);
    const auto container = std::dynamic_pointer_cast<AuthorizationTabViewController>(controller);
    if (!container) return;
    // Pages go in by the order of tabs(), since the controller selects by index. release() ends
    // the unique_ptr's hold and leaves the widget to the tab view.
    for (const auto& step : container->tabs()) tabView_->addWidget(loadView(step).release());
    container->setView(tabView_->view());
}

}  // namespace facetta
