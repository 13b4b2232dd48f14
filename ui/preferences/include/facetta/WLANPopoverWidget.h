#pragma once

#include <memory>

#include "facetta/ControllerWidget.h"
#include "facetta/CustomPopUpButton.h"
#include "facetta/WLANPopoverViewController.h"
#include "pantrel/ViewLifetime.h"

class QLabel;

namespace facetta {

class HoverButton;

// The new-network prompt: a heading, the question, the rule pop-up and a close button, drawn as the
// preference panes are.
class WLANPopoverWidget : public ControllerWidget, public WLANPopoverView {
public:
    explicit WLANPopoverWidget(QWidget* parent = nullptr);

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    void setTexts(const QString& heading, const QString& question) override;
    void setRuleItems(const std::vector<QString>& titles) override;
    void fitToContents() override;

    QLabel& heading() const { return *heading_; }
    QLabel& question() const { return *question_; }
    CustomPopUpButton& rules() const { return *rules_; }
    HoverButton& closeButton() const { return *close_; }

private:
    QLabel* heading_;
    QLabel* question_;
    CustomPopUpButton* rules_;
    HoverButton* close_;
    std::shared_ptr<WLANPopoverViewController> controller_;
    pantrel::ViewLifetime<WLANPopoverView> lifetime_{*this};
};

}  // namespace facetta
