/*
 * Draws a check box or radio button in two parts: the box is the cell's image, and the mark is a
 * separate layer painted over it. A click sets the state, the cell reports the change to its
 * handler, and validateState adds or removes the mark layer. layout() installs that handler and
 * runs on show and on resize, so until then a state change is only stored, and layout() catches up
 * with it. A toggle button that swaps two images is defined here too.
 */
#include "facetta/Checkbox.h"

#include <QPainter>
#include <QPointer>
#include <string>

#include "facetta/AnimationHelpers.h"
#include "facetta/ButtonCells.h"
#include "pantrel/ImageOperations.h"
#include "platform/animation/LayerPainter.h"
#include "platform/error/Fatal.h"

namespace facetta {
namespace {

QImage requiredImage(const CheckboxImage& image) {
    if (const auto* name = std::get_if<ImageName>(&image)) return Images::named(*name);
    const std::string_view name = std::get<std::string_view>(image);
    auto found = Images::named(name);
    // Only a plain string name can turn out to be missing here; the program then stops and gives
    // the name in the message.
    if (!found) platform::fatal("Image " + std::string(name) + " is absent");
    return *found;
}

}  // namespace

ToggleButton::ToggleButton(QWidget* parent) : ValidateAppearenceButton(parent) {}

void ToggleButton::setAltered(bool altered) {
    // Each call past this line swaps the images, so setting the same value twice without the check
    // would bring back the old image while the flag stayed as it was.
    if (altered == isAltered_) return;
    isAltered_ = altered;
    QImage shown = image();
    setImage(alternateImage);
    // alternateImage holds whichever of the two images is not on show, so its meaning flips with
    // isAltered_.
    alternateImage = std::move(shown);
}

void ToggleButton::toggle() { setAltered(!isAltered_); }

CheckboxLook Checkbox::look(Style style) {
    switch (style) {
        case Style::gradientCheckbox:
            return {.boxImage = ImageName::emptyCheckbox,
                    .markImage = ImageName::checkboxArrow,
                    .accentedMark = true,
                    .fadesIn = false};
        case Style::whiteCheckbox:
            return {.boxImage = ImageName::emptyCheckbox,
                    .markImage = ImageName::checkboxArrow,
                    .accentedMark = false,
                    .fadesIn = false};
        case Style::radio:
            return {.boxImage = std::string_view("radio"),
                    .markImage = std::string_view("radioActive"),
                    .accentedMark = true,
                    .fadesIn = false};
        case Style::regularCheckbox:
            return {.boxImage = ImageName::emptyCheckbox,
                    .markImage = ImageName::regularCheckbox,
                    .accentedMark = false,
                    .fadesIn = true};
    }
    platform::fatal("Checkbox has no style " + std::to_string(static_cast<int>(style)));
}

platform::Animation Checkbox::appearAnimation(Style style) {
    platform::Animation scale = animation(AnimationKind::scaleXY, 0.2, 1.0, 0.2);
    // Only the regular check box has a look that fades in; the other styles get the scale alone.
    if (!look(style).fadesIn) return scale;
    return platform::Animation::group({scale, animation(AnimationKind::opacity, 0.0, 1.0, 0.2)});
}

Checkbox::Checkbox(QWidget* parent)
    : HoverButton(parent, std::make_unique<AttributedTextButtonCell>()),
      root_(platform::Layer::create()),
      host_(
          root_, [this] { update(); }, this, [this] { return isVisible(); }) {
    // With the anchor in the corner, placeMark can set just the bounds: the root layer grows from
    // its origin, not around its middle.
    root_->anchorPoint = {0, 0};
    cell().alignment = Qt::AlignLeft;
    cell().imageSpacing = kTitleSpacing;
    // A fresh cell draws its title in the clear colour: a titled check box shows it as primary text.
    cellAs<AttributedTextButtonCell>()->setTextStyle(
        static_cast<int>(AttributedTextButtonStyle::regularTextColor));
    // A click turns the box on or off through the cell (mixed becomes on), so its handler hears
    // clicks and code alike.
    connect(this, &QAbstractButton::clicked, this, [this] {
        setState(state() == ControlStateValue::on ? ControlStateValue::off : ControlStateValue::on);
    });
}

void Checkbox::setStyle(Style style) {
    style_ = style;
    // Before the first layout the style is only stored; layout() reads it when the control is
    // shown or resized.
    if (laidOut_) layout();
    update();
}

void Checkbox::setBuilderStyle(int rawValue) {
    const auto style = platform::fromRaw<Style>(rawValue);
    if (!style) platform::fatal("Checkbox has no style " + std::to_string(rawValue));
    setStyle(*style);
}

QImage Checkbox::boxImage() const { return requiredImage(look(style_).boxImage); }

QImage Checkbox::markImage() const {
    const CheckboxLook chosen = look(style_);
    const QImage mark = requiredImage(chosen.markImage);
    return chosen.accentedMark ? pantrel::gradientAccented(mark, 0.7, 90) : mark;
}

void Checkbox::layout() {
    laidOut_ = true;
    // boxStyle_ remembers whose image the button already has, so a plain resize does not load it
    // again.
    if (boxStyle_ != style_) {
        setImage(boxImage());
        boxStyle_ = style_;
    }
    if (auto* cell = cellAs<StateableButtonCell>()) {
        // The handler sits in the cell and may be called late; the guarded pointer turns it into a
        // no-op once the check box is gone.
        cell->stateChangeHandler = [checkbox = QPointer<Checkbox>(this)](ControlStateValue state) {
            if (checkbox) checkbox->validateState(state, true);
        };
    }
    // Not animated, because this only brings the mark in line with a state that was set earlier,
    // for instance before the control was shown.
    validateState(state(), false);
    placeMark();
}

void Checkbox::validateState(ControlStateValue state, bool animated) {
    // Whether onLayer_ exists records whether the mark is on show, so a repeated on neither adds a
    // second layer nor restarts the animation.
    if (state == ControlStateValue::on && !onLayer_) {
        onLayer_ = platform::Layer::create();
        // The layer has to exist before this call, since placeMark skips the mark without one.
        // Placing it before it joins the root means it never appears at a wrong spot.
        placeMark();
        onLayer_->contents = markImage();
        if (animated) onLayer_->add(appearAnimation(style_), std::string(kCheckboxAppearKey));
        root_->addSublayer(onLayer_);
    } else if (state == ControlStateValue::off && onLayer_) {
        onLayer_->removeFromSuperlayer();
        // Dropping the layer lets the next on build a new one and play its appearance again.
        onLayer_.reset();
    }
    update();
}

void Checkbox::placeMark() {
    root_->setValue("bounds", QRectF(0, 0, width(), height()));
    if (!onLayer_) return;
    const QRectF frame = cell().imageRect(QRectF(rect()));
    // Without this the mark could glide to its new place on a resize instead of staying with the
    // box.
    platform::Transaction::withoutImplicitAnimation([&] {
        onLayer_->setValue("bounds", QRectF(QPointF(0, 0), frame.size()));
        // Layer y runs upward and widget y downward, so the centre is flipped: in a control 20
        // high, an image centred at y 8 gets position y 12.
        onLayer_->setValue("position", QPointF(frame.center().x(), height() - frame.center().y()));
    });
}

void Checkbox::showEvent(QShowEvent* event) {
    HoverButton::showEvent(event);
    layout();
}

void Checkbox::resizeEvent(QResizeEvent* event) {
    HoverButton::resizeEvent(event);
    layout();
}

void Checkbox::viewDidChangeEffectiveAppearance() {
    HoverButton::viewDidChangeEffectiveAppearance();
    // The mark's image is built from colours that can differ between appearances, so a mark on
    // show is built again. One that is off needs nothing, as validateState makes its image afresh.
    if (onLayer_) onLayer_->contents = markImage();
    update();
}

void Checkbox::paintEvent(QPaintEvent* event) {
    // The base class paints the box and the title first, so that the mark lies on top.
    HoverButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    platform::paintLayerTree(painter, *root_, platform::mediaTime(), height());
}

}  // namespace facetta
