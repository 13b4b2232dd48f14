/*
 * Gives button cells a state-change callback, adjustable image and title insets, and text colours
 * picked by a numbered style. The three classes build on one another: insets sit on top of state
 * reporting, and attributed text on top of insets. Choosing a style fills in the colour theme and,
 * for links, the cursor and the underline. Each draw then asks for the current text colour and
 * passes recoloured attributes and images down to the inset class.
 */
#include "facetta/ButtonCells.h"

#include <string>

#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "pantrel/ImageOperations.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/error/Fatal.h"

namespace facetta {
namespace {

StateColors shadowedColors(const QColor& enabled, std::optional<QColor> highlight = std::nullopt,
                           std::optional<QColor> hover = std::nullopt) {
    // The styles share one replacement policy by going through here. The second slot is left
    // empty, and highlight and hover are filled only when a style names them.
    return StateColors::with(enabled, std::nullopt, highlight, hover,
                             StateColors::ReplacementPolicy::shadowed);
}

// White text on the interface's blue: hovered and pressed it dims, but no further than a
// person still reads on the blue (3:1 and more).
StateColors whiteTextColors(const QColor& text) { return shadowedColors(text, pantrel::shadow(text, 0.2)); }

}  // namespace

void StateableButtonCell::setState(ControlStateValue state) {
    const ControlStateValue old = this->state();
    ButtonCell::setState(state);
    const ControlStateValue now = this->state();
    // The handler gets the state read back from the cell, not the argument, and runs after the
    // base call so that it sees the new state. Setting the state the cell already has calls
    // nothing.
    if (now != old && stateChangeHandler) stateChangeHandler(now);
}

QSizeF InsetableButtonCell::cellSize(const QRectF& bounds) const {
    const QSizeF size = StateableButtonCell::cellSize(bounds);
    return {size.width() + widthInset, size.height()};
}

QRectF InsetableButtonCell::imageRect(const QRectF& bounds) const {
    const QRectF rect = StateableButtonCell::imageRect(bounds);
    // The horizontal inset changes sign in right-to-left layouts: an inset of 4 moves the image 4
    // to the right, or 4 to the left when mirrored. The vertical inset is the same in both.
    return rect.translated(
        pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded() ? -imageXInset : imageXInset, imageYInset);
}

QRectF InsetableButtonCell::titleRect(const QRectF& bounds) const {
    QRectF rect = StateableButtonCell::titleRect(bounds);
    // Unlike the image, the title has a separate right-to-left inset, which is used as it stands
    // with no change of sign.
    rect.translate(
        pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded() ? rightToLeftTitleXInset : titleXInset,
        titleYInset);
    // setWidth keeps the left edge, so this inset moves only the right one: a title at x 10, 80
    // wide, with an inset of 6 still starts at 10 and ends at 96.
    rect.setWidth(rect.width() + titleWidthInset);
    return rect;
}

void AttributedTextButtonCell::setCursor(std::optional<QCursor> cursor) {
    cursor_ = std::move(cursor);
    if (auto* view = controlView()) view->invalidateCursorRects();
}

void AttributedTextButtonCell::setTextStyle(int rawValue) {
    const auto style = platform::fromRaw<AttributedTextButtonStyle>(rawValue);
    // An unknown number stops the program here, before textStyle_ has changed.
    if (!style) platform::fatal("AttributedTextButtonCell has no text style " + std::to_string(rawValue));
    textStyle_ = rawValue;
    setupTextStyle(*style);
}

void AttributedTextButtonCell::setupTextStyle(AttributedTextButtonStyle style) {
    const QColor& text = Palette::regularTextColor();
    switch (style) {
        // Leaves the theme, the attributes and the cursor as the cell already holds them.
        case AttributedTextButtonStyle::custom:
            break;
        case AttributedTextButtonStyle::blueLink:
        case AttributedTextButtonStyle::regularTextColorLink:
            textTheme = whiteTextColors(text);
            setCursor(QCursor(Qt::PointingHandCursor));
            customAttributes = TextAttributes{.underlineStyle = 1};
            break;
        case AttributedTextButtonStyle::regularTextColor:
            textTheme = whiteTextColors(text);
            break;
        case AttributedTextButtonStyle::focusHighlighted:
            // The focus colour itself all but vanishes on the blue: its pale tints keep the hint.
            textTheme = shadowedColors(text, pantrel::highlight(Palette::focusColor(), 0.5),
                                       pantrel::highlight(Palette::focusColor(), 0.7));
            break;
        case AttributedTextButtonStyle::green:
            textTheme = shadowedColors(Palette::regularActionButtonStartColor(),
                                       pantrel::highlight(Palette::regularActionButtonEndColor(), 0.7));
            break;
    }
    if (auto* view = controlView()) view->setNeedsDisplay();
}

TextAttributes AttributedTextButtonCell::drawnAttributes(const TextAttributes& titleAttributes) const {
    TextAttributes attributes = titleAttributes;
    attributes.foregroundColor = textColor();
    return customAttributes ? attributes.merged(*customAttributes) : attributes;
}

QImage AttributedTextButtonCell::drawnImage(const QImage& image) const {
    // Tinting uses the same colour as the title, so icon and text change together. A null image is
    // passed on untouched.
    return shouldTintImage && !image.isNull() ? pantrel::withTintColor(image, textColor()) : image;
}

QRectF AttributedTextButtonCell::drawTitle(QPainter& painter, const QString& title,
                                           const TextAttributes& attributes, const QRectF& frame) {
    return InsetableButtonCell::drawTitle(painter, title, drawnAttributes(attributes), frame);
}

void AttributedTextButtonCell::drawImage(QPainter& painter, const QImage& image, const QRectF& frame) {
    InsetableButtonCell::drawImage(painter, drawnImage(image), frame);
}

void AttributedTextButtonCell::resetCursorRect(const QRectF& cellFrame, CellControlView& view) {
    // A disabled cell, or one with no cursor set, falls back to the base class; the early return
    // keeps the two from both adding a rectangle.
    if (cursor_ && isEnabled) {
        view.addCursorRect(cellFrame, *cursor_);
        return;
    }
    InsetableButtonCell::resetCursorRect(cellFrame, view);
}

}  // namespace facetta
