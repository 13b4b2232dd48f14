#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "facetta/ConnectButtonModel.h"
#include "facetta/LayerCanvas.h"
#include "facetta/ScreenState.h"
#include "facetta/VPNButtonPulse.h"
#include "platform/animation/Animation.h"

namespace facetta {

// The connect button's cell: reports each change of the pressed look.
class VPNButtonCell {
public:
    std::function<void(bool)> highlightHandler;
    void highlight(bool flag) {
        if (highlightHandler) highlightHandler(flag);
    }
};

// The large round connect button: a power symbol on a round gradient whose colours, glow and motion
// follow the connection state. While connecting or disconnecting the symbol becomes a rotating arc
// and the pulse behind it breathes; a press shortens the strokes and shrinks the disc a little.
class VPNButton : public QAbstractButton {
public:
    explicit VPNButton(QWidget* parent = nullptr);

    // Colours only; never starts or stops the rotation or the breathing.
    void applyState(ScreenState state);
    // Nothing for the state shown; before the first show only records it.
    void animateTo(ScreenState state);
    void apply(ScreenState state, bool animated);

    // Held weakly: the pulse is a widget of its own.
    template <class View>
    void setPulse(View* view) {
        pulseGuard_ = view;
        pulse_ = view;
    }
    VPNButtonPulse* pulse() const { return pulseGuard_.isNull() ? nullptr : pulse_; }

    ScreenState lastState() const { return lastState_; }
    RotationAnimationState rorationAnimationState() const { return rotation_; }
    VPNButtonCell& cell() { return cell_; }

    const std::shared_ptr<platform::Layer>& backgroundLayer() const { return backgroundLayer_; }
    const std::shared_ptr<platform::Layer>& powerLineLayer() const { return powerLineLayer_; }
    const std::shared_ptr<platform::Layer>& powerCircleLayer() const { return powerCircleLayer_; }
    const std::shared_ptr<platform::Layer>& powerRotationLayer() const { return powerRotationLayer_; }
    const std::shared_ptr<platform::Layer>& bigCircleLayer() const { return bigCircleLayer_; }
    const LayerCanvas& canvas() const { return canvas_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void updateLayer();
    void noticeDown(QPointF position);
    void applyAppearance(ScreenState state);
    void setGlow(const std::optional<QColor>& color);
    void setStrokeColor(const QColor& color);
    void layoutLayers();
    void makePaths();
    void highlightChanged(bool flag);
    void animateHighlight(bool busy);
    void startRotation();
    void beginRotation();
    void addRotationAnimations();
    void rotationCycleDidEnd();
    void restoreSymbol();
    static platform::Animation makeAnimation(const std::string& keyPath, platform::AnimationValue to);
    bool isDark() const;

    LayerCanvas canvas_{this};
    LayerUpdatePass updatePass_{this, [this] { updateLayer(); }};
    std::shared_ptr<platform::Layer> powerLineLayer_;
    std::shared_ptr<platform::Layer> powerCircleLayer_;
    std::shared_ptr<platform::Layer> bigCircleLayer_;
    std::shared_ptr<platform::Layer> powerRotationLayer_;
    std::shared_ptr<platform::Layer> backgroundLayer_;
    ScreenState lastState_ = ScreenState::off;
    RotationAnimationState rotation_ = RotationAnimationState::off;
    QPointer<QObject> pulseGuard_;
    VPNButtonPulse* pulse_ = nullptr;
    VPNButtonCell cell_;
    bool shown_ = false;
    bool pathsMade_ = false;
    bool wasDown_ = false;
    QPointF lastPosition_;
};

}  // namespace facetta
