#pragma once

#include <QRectF>
#include <optional>

#include "facetta/ValidateAppearenceButton.h"

class QWidget;

namespace facetta {

// The part of a control over which it follows the pointer, with what it follows there.
struct TrackingArea {
    static constexpr unsigned kMouseEnteredAndExited = 0x01;
    static constexpr unsigned kActiveAlways = 0x80;

    QRectF rect;
    unsigned options = kMouseEnteredAndExited | kActiveAlways;
    bool operator==(const TrackingArea&) const = default;
};

// Whether the pointer is over the widget now: a shown widget whose bounds hold the pointer's
// position. It answers for the pointer that rests without moving, which sends no enter event.
bool pointerInside(const QWidget& widget);

// A control that follows the pointer entering and leaving it.
class HoverControl {
public:
    virtual ~HoverControl() = default;

    virtual const std::optional<TrackingArea>& hoverTrackingArea() const = 0;
    virtual void setHoverTrackingArea(std::optional<TrackingArea> area) = 0;
    // An area over the control's bounds; the hover state is set again from where the pointer
    // is now. The caller stores the area.
    virtual TrackingArea updateHoverTrackingArea();
    virtual void setupHover(bool hovered) = 0;

protected:
    virtual QWidget& hoverWidget() = 0;
};

// A button that tells a hoverable cell whether the pointer is over it. Enter and leave events
// set it, and so does the pointer's position when the button is shown, moved or resized.
class HoverButton : public ValidateAppearenceButton, public HoverControl {
public:
    explicit HoverButton(QWidget* parent = nullptr, std::unique_ptr<ButtonCell> cell = nullptr);

    const std::optional<TrackingArea>& hoverTrackingArea() const override { return hoverTrackingArea_; }
    void setHoverTrackingArea(std::optional<TrackingArea> area) override {
        hoverTrackingArea_ = std::move(area);
    }
    // A hoverable cell takes the value and the button redraws; any other cell is left alone.
    void setupHover(bool hovered) override;
    void updateTrackingAreas();

protected:
    QWidget& hoverWidget() override { return *this; }
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<TrackingArea> hoverTrackingArea_;
};

}  // namespace facetta
