#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>

#include "facetta/Box.h"
#include "facetta/CustomContentView.h"
#include "facetta/LayoutConstraint.h"
#include "platform/animation/Layer.h"
#include "platform/animation/LayerHost.h"

namespace facetta {

// The label that slides out of a drawer icon while the pointer rests on it: a capsule of the
// tooltip colour growing from the icon's square (the leading part, `leadingShift` wide) to the
// whole view while the text fades and grows in, and shrinking back when the pointer leaves. The
// drawer decides through `shouldShow` whether hovering may show it.
//
// Its content sets `box`, `leadingShift` and `tooltipField`. The view itself paints the box's fill
// and, while it moves, the text's snapshot, both clipped to the shape as it presents; the box's own
// fill stays clear. At rest the live text shows only with the full shape.
class ApplicationMenuTooltipView : public CustomContentView {
public:
    static constexpr std::string_view kTypeName = "ApplicationMenuTooltipView";

    ApplicationMenuTooltipView(Construction construction, QWidget* parent = nullptr);

    // Outlets.
    QPointer<Box> box;
    QPointer<LayoutConstraint> leadingShift;
    QPointer<QLabel> tooltipField;

    bool shouldShow = true;
    bool isHovered() const { return isHovered_; }

    // Animate out of, or back into, the leading part; the completion runs once the animations
    // have ended. Each starts from its own start shape; a new one replaces a running one.
    virtual void showTooltip(std::function<void()> completion);
    virtual void hideTooltip(std::function<void()> completion);
    void hideBox();

    // The leading part, y up, where the pointer shows the tooltip.
    QRectF leadingPart() const;
    QColor boxFillColor() const { return boxFill_; }
    const std::shared_ptr<platform::Layer>& textLayer() const { return textLayer_; }
    // The shape's layer; none until the first show or hide.
    std::shared_ptr<platform::Layer> maskLayer() const { return root_->mask(); }

protected:
    void customInit() override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // The pointer entering and leaving the leading part, and a fresh look at where it is.
    virtual void mouseEntered();
    virtual void mouseExited();
    virtual void updateTrackingAreas();

private:
    void animate(bool showing, std::function<void()> completion);
    void rest();
    bool pointerInLeadingPart(const QPointF& point) const;
    void showOrHide();

    bool isHovered_ = false;
    bool shown_ = false;
    bool restingFull_ = true;
    QColor boxFill_ = Qt::transparent;
    std::shared_ptr<platform::Layer> root_;
    std::shared_ptr<platform::Layer> textLayer_;
    platform::LayerHost host_;
};

}  // namespace facetta
