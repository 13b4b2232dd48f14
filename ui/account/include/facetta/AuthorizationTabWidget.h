#pragma once

#include <memory>
#include <vector>

#include "facetta/ControllerWidget.h"

namespace facetta {

class SlideTabWidget;

// The signed-out steps' container: loads every step's view into its sliding pages.
class AuthorizationTabWidget : public ControllerWidget {
public:
    explicit AuthorizationTabWidget(QWidget* parent = nullptr);
    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    SlideTabWidget* tabView() const { return tabView_; }

private:
    SlideTabWidget* tabView_ = nullptr;
};

}  // namespace facetta
