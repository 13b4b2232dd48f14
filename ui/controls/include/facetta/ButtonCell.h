#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

#include "facetta/Theme.h"
#include "platform/base/RawValueEnumeration.h"

class QPainter;

namespace facetta {

// A button's on/off value; mixed only where the cell allows it.
enum class ControlStateValue { off = 0, on = 1, mixed = -1 };

// What a drawn text carries beside its characters; an attribute left empty is not set.
struct TextAttributes {
    std::optional<QFont> font = std::nullopt;
    std::optional<QColor> foregroundColor = std::nullopt;
    std::optional<int> underlineStyle = std::nullopt;  // 0 none, 1 a single line

    // These attributes with every one that `over` sets taking the place of ours.
    TextAttributes merged(const TextAttributes& over) const;
    bool operator==(const TextAttributes&) const = default;
};

// A shadow a control casts beneath itself.
struct ControlShadow {
    QSizeF offset;  // widget coordinates: y grows downward
    qreal radius = 0;
    QColor color;
    qreal opacity = 0;
    bool operator==(const ControlShadow&) const = default;
};

// What a cell asks of the control it draws for. The button that owns the cell implements it; a
// cell outside a control has none.
class CellControlView {
public:
    virtual ~CellControlView() = default;

    virtual QSizeF frameSize() const = 0;
    // The control's own font, under what the cell's font sets.
    virtual QFont controlFont() const = 0;
    virtual void setNeedsDisplay() = 0;
    // The control asks its cell for cursor rectangles again.
    virtual void invalidateCursorRects() = 0;
    // A cursor over a rectangle of the control, or the control's own cursor.
    virtual void addCursorRect(const QRectF& rect, const QCursor& cursor) = 0;
    virtual void resetCursorRects() = 0;
    // The shadow beneath the control; none until one is set.
    virtual std::optional<ControlShadow> shadow() const = 0;
    virtual void setShadow(const ControlShadow& shadow) = 0;
};

// The plain button cell the interface's cells build on: a title and an image drawn without a
// bezel, the image at the leading edge and vertically centred (centred alone when there is no
// title), the title in the rest. Rectangles are in the control's own coordinates, y down.
class ButtonCell {
public:
    ButtonCell() = default;
    virtual ~ButtonCell() = default;
    ButtonCell(const ButtonCell&) = delete;
    ButtonCell& operator=(const ButtonCell&) = delete;

    QString title;
    // The attributes of the title's characters; an unset font is the cell's font.
    TextAttributes titleAttributes;
    // What this font sets (family, size, weight…) wins; what it leaves unset, as a default-made
    // font leaves everything, comes from the control's font.
    QFont font;
    QImage image;
    // Between the image and the title, when both are shown.
    qreal imageSpacing = 0;
    // Qt::AlignLeft stands for the leading edge and follows the interface's direction.
    Qt::Alignment alignment = Qt::AlignHCenter;
    bool isEnabled = true;
    bool isHighlighted = false;  // pressed
    bool allowsMixedState = false;

    ControlStateValue state() const { return state_; }
    // Mixed becomes on where the cell does not allow it.
    virtual void setState(ControlStateValue state);

    CellControlView* controlView() const { return controlView_; }
    void setControlView(CellControlView* view) { controlView_ = view; }

    // The title's attributes as it is drawn: those of its characters over the cell's font, and that
    // over the control's.
    TextAttributes attributesOfTitle() const;

    virtual QSizeF cellSize(const QRectF& bounds) const;
    virtual QRectF imageRect(const QRectF& bounds) const;
    virtual QRectF titleRect(const QRectF& bounds) const;

    // The whole cell: bezel, then interior.
    virtual void draw(QPainter& painter, const QRectF& frame);
    // The plain cell has no bezel.
    virtual void drawBezel(QPainter& painter, const QRectF& frame);
    // The image in its rectangle, then the title in its own.
    virtual void drawInterior(QPainter& painter, const QRectF& frame);
    // The rectangle the text took; a title without characters draws nothing.
    virtual QRectF drawTitle(QPainter& painter, const QString& title, const TextAttributes& attributes,
                             const QRectF& frame);
    virtual void drawImage(QPainter& painter, const QImage& image, const QRectF& frame);
    // The plain cell leaves the control's cursor as it is.
    virtual void resetCursorRect(const QRectF& cellFrame, CellControlView& view);
    // The control's enabled, pressed or hover state changed. A cell whose looks outside its
    // drawing follow the state (the control's shadow) sets them here, before the control draws.
    virtual void controlDidChangeState() {}

private:
    ControlStateValue state_ = ControlStateValue::off;
    CellControlView* controlView_ = nullptr;
};

// Draws a text in a frame, vertically centred, aligned as given (left meaning leading).
QRectF drawText(QPainter& painter, const QString& text, const TextAttributes& attributes,
                Qt::Alignment alignment, const QRectF& frame);

}  // namespace facetta

template <>
struct platform::RawValues<facetta::ControlStateValue> {
    using RawValue = int;
    static constexpr std::string_view kTypeName = "NSControl.StateValue";
    using V = facetta::ControlStateValue;
    static constexpr std::array allCases{V::off, V::on, V::mixed};
};
