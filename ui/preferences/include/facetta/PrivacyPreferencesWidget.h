#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "facetta/ControllerWidget.h"
#include "facetta/PrivacyPreferencesView.h"
#include "platform/animation/Layer.h"

namespace facetta {

class Checkbox;
class LayerOverlay;
class PrivacyPreferencesViewController;

// The privacy pane: the three blocking boxes, the restriction note, the kill switch and the LAN
// row under it. The LAN row moves as a snapshot in an overlay, then is shown or hidden in the
// layout.
class PrivacyPreferencesWidget : public ControllerWidget, public PrivacyPreferencesView {
public:
    static constexpr double kLANRowDuration = 0.2;

    explicit PrivacyPreferencesWidget(QWidget* parent = nullptr);
    ~PrivacyPreferencesWidget() override;

    void bind(std::shared_ptr<pantrel::ViewController> controller) override;

    // Children, for tests and the gallery.
    Checkbox& control(Control control) const { return *controls_.at(control).check; }
    QWidget& row(Control control) const { return *controls_.at(control).row; }
    QWidget& restrictionNote() const { return *restrictionNote_; }
    // The snapshot standing in for the LAN row while it moves; none at rest.
    const std::shared_ptr<platform::Layer>& lanRowSnapshot() const { return snapshot_; }

    // --- PrivacyPreferencesView
    bool isOn(Control control) const override;
    void setOn(Control control, bool on) override;
    void setEnabled(Control control, bool enabled) override;
    void setHidden(Control control, bool hidden) override;
    void setRestrictionNoteHidden(bool hidden) override;
    void animateLANRow(bool hidden, std::function<void()> completion) override;

private:
    struct Row {
        QWidget* row = nullptr;
        Checkbox* check = nullptr;
    };
    void lanRowRests(std::uint64_t generation);

    std::shared_ptr<PrivacyPreferencesViewController> controller_;
    std::map<Control, Row> controls_;
    QWidget* restrictionNote_ = nullptr;
    LayerOverlay* overlay_ = nullptr;
    std::shared_ptr<platform::Layer> snapshot_;
    bool lanTargetHidden_ = false;
    std::uint64_t lanGeneration_ = 0;
    std::vector<std::function<void()>> lanCompletions_;
    pantrel::ViewLifetime<PrivacyPreferencesView> lifetime_{*this};
};

}  // namespace facetta
