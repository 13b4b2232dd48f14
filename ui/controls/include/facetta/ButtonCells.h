#pragma once

#include <QCursor>
#include <array>
#include <functional>
#include <optional>

#include "facetta/ButtonCell.h"
#include "facetta/CellProtocols.h"
#include "facetta/Theme.h"
#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// A cell that tells a handler whenever its on/off value changes.
class StateableButtonCell : public ButtonCell {
public:
    std::function<void(ControlStateValue)> stateChangeHandler;

    // The handler hears of a change only: a value the cell already has, or one it normalises to
    // the one it has, calls nothing.
    void setState(ControlStateValue state) override;
};

// A cell that moves its image and title by insets and widens itself.
class InsetableButtonCell : public StateableButtonCell {
public:
    qreal widthInset = 0;
    qreal imageXInset = 0;  // subtracted instead in a right-to-left interface
    qreal imageYInset = 0;
    qreal titleXInset = 0;
    qreal rightToLeftTitleXInset = 0;  // used for titleXInset in a right-to-left interface
    qreal titleYInset = 0;
    qreal titleWidthInset = 0;

    QSizeF cellSize(const QRectF& bounds) const override;
    QRectF imageRect(const QRectF& bounds) const override;
    QRectF titleRect(const QRectF& bounds) const override;
};

// The named text colourings of AttributedTextButtonCell; the raw value is what a screen sets.
enum class AttributedTextButtonStyle {
    custom = 0,
    blueLink = 1,
    regularTextColorLink = 2,
    regularTextColor = 3,
    focusHighlighted = 4,
    green = 5,
};

// A cell that draws its title (and on request its image) in a colour chosen by its state, with
// extra text attributes and a cursor.
class AttributedTextButtonCell : public InsetableButtonCell, public Hoverable {
public:
    // Written by the owning button; it chooses the hover colours and redraws nothing by itself.
    bool isHovered() const override { return hovered_; }
    void setHovered(bool hovered) override { hovered_ = hovered; }

    bool shouldTintImage = false;
    StateColors textTheme = StateColors::clear();
    // Merged over the drawn title; a value here wins over the state colour.
    std::optional<TextAttributes> customAttributes;

    // Shown over the cell while it is enabled.
    const std::optional<QCursor>& cursor() const { return cursor_; }
    void setCursor(std::optional<QCursor> cursor);

    int textStyle() const { return textStyle_; }
    // Stores the raw value, then applies its style; a value outside the styles is a fatal stop.
    void setTextStyle(int rawValue);
    virtual void setupTextStyle(AttributedTextButtonStyle style);

    ControlState controlState() const {
        return {.enabled = isEnabled, .highlighted = isHighlighted, .hovered = hovered_};
    }
    // The title colour for the current state: disabled, then pressed, then hovered, then enabled.
    const QColor& textColor() const { return textTheme.value(controlState()); }
    // The attributes a title is drawn with: its own, the state colour, then the custom ones.
    TextAttributes drawnAttributes(const TextAttributes& titleAttributes) const;
    // The image as drawn: tinted with the state colour when asked to.
    QImage drawnImage(const QImage& image) const;

    QRectF drawTitle(QPainter& painter, const QString& title, const TextAttributes& attributes,
                     const QRectF& frame) override;
    void drawImage(QPainter& painter, const QImage& image, const QRectF& frame) override;
    void resetCursorRect(const QRectF& cellFrame, CellControlView& view) override;

private:
    bool hovered_ = false;
    std::optional<QCursor> cursor_;
    int textStyle_ = 0;
};

}  // namespace facetta

template <>
struct platform::RawValues<facetta::AttributedTextButtonStyle> {
    using RawValue = int;
    static constexpr std::string_view kTypeName = "AttributedTextButtonStyle";
    using S = facetta::AttributedTextButtonStyle;
    static constexpr std::array allCases{S::custom,           S::blueLink,         S::regularTextColorLink,
                                         S::regularTextColor, S::focusHighlighted, S::green};
};
