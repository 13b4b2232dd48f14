#pragma once

#include <memory>

#include "facetta/ControllerWidget.h"
#include "facetta/WLANPopoverViewController.h"
#include "pantrel/ViewLifetime.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace facetta {

// The new-network prompt: a heading, the question, the rule pop-up and a close button.
class WLANPopoverWidget : public ControllerWidget, public WLANPopoverView {
public:
    explicit WLANPopoverWidget(QWidget* parent = nullptr);

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    void setTexts(const QString& heading, const QString& question) override;
    void setRuleItems(const std::vector<QString>& titles) override;
    void fitToContents() override;

    QLabel& heading() const { return *heading_; }
    QLabel& question() const { return *question_; }
    QComboBox& rules() const { return *rules_; }
    QToolButton& closeButton() const { return *close_; }

private:
    QLabel* heading_;
    QLabel* question_;
    QComboBox* rules_;
    QToolButton* close_;
    std::shared_ptr<WLANPopoverViewController> controller_;
    pantrel::ViewLifetime<WLANPopoverView> lifetime_{*this};
};

}  // namespace facetta
