/*
 * Shows a text field whose placeholder rises to become a title once the user types, and sinks back
 * when the text is emptied. User edits lead to validation, which compares the text's length with
 * the last one and starts the animation on a change between empty and filled. As a widget cannot
 * be scaled, a picture of the title moves in an overlay layer while the live label is hidden; when
 * the motion ends, the label takes over at the final place. The label's resting position is
 * remembered between runs, since the label itself does not stay there.
 */
#include "facetta/TitledTextFieldView.h"

#include <QEvent>
#include <QStyle>
#include <algorithm>

#include "facetta/Palette.h"
#include "facetta/TextFieldGeometry.h"
#include "pantrel/FontService.h"
#include "pantrel/LocalizationAdapter.h"
#include "platform/animation/Transaction.h"
#include "platform/error/Fatal.h"

namespace facetta {
namespace {

// Qt's line edit draws its text this far inside its contents rectangle.
constexpr int kLineEditTextInset = 2;

void setTextColor(QWidget& widget, const QColor& color) {
    // Labels draw with the WindowText role and line edits with Text, so setting both lets one
    // helper serve either kind.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

QColor titleColor() {
    QColor color = Palette::regularTextColor();
    color.setAlphaF(0.6F);
    return color;
}

PlaceholderText placeholderOf(const QString& text, const QColor& color) {
    return {text, color, pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                     pantrel::FontService::Style::regular, 12)};
}

}  // namespace

void showPlaceholder(QLineEdit& field, const PlaceholderText& placeholder) {
    QPalette palette = field.palette();
    palette.setColor(QPalette::PlaceholderText, placeholder.color);
    field.setPalette(palette);
    field.setPlaceholderText(placeholder.text);
}

TitledTextFieldView::TitledTextFieldView(Construction construction, QWidget* parent)
    : CustomContentView(construction, parent) {}

void TitledTextFieldView::customInit() {
    CustomContentView::customInit();
    // Both outlets are used without checks from here on, so a missing one ends the program here
    // with its name.
    if (textField == nullptr) platform::fatal("TitledTextFieldView: outlet textField is not connected");
    if (title == nullptr) platform::fatal("TitledTextFieldView: outlet title is not connected");
    title->hide();
    setTextColor(*title, titleColor());
    applyFieldColors();
    alignToLeadingEdge();
    overlay_ = new LayerOverlay(this);
    titleLayer_ = platform::Layer::create();
    // The title grows from its leading bottom corner, as the rising transforms expect.
    titleLayer_->anchorPoint = {0, 0};
    platform::Transaction::withoutImplicitAnimation([this] {
        titleLayer_->setValue("hidden", true);
        overlay_->root()->addSublayer(titleLayer_);
    });
    observeField(*textField);
}

void TitledTextFieldView::observeField(QLineEdit& field) {
    field.installEventFilter(this);
    // textEdited reports the user's changes and not those made through setText, so text set by the
    // program does not move the title. The first edit after the field gains focus also counts as
    // the beginning of editing.
    QObject::connect(&field, &QLineEdit::textEdited, this, [this] {
        if (!editingBegun_) {
            editingBegun_ = true;
            textShouldBeginEditing();
        }
        controlTextDidChange();
    });
}

// Text, placeholder and caret keep to the leading edge whatever the text's own direction, and the
// title spans the field's text so that its text starts where the typed text does.
void TitledTextFieldView::alignToLeadingEdge() {
    const Qt::Alignment leading = pantrel::readingSideAlignment();
    textField->setAlignment(leading | Qt::AlignVCenter);
    title->setAlignment(leading | Qt::AlignVCenter);
    title->setIndent(0);
    title->setContentsMargins(0, 0, 0, 0);
    // The label and the field may have different parents, so the field's corner is taken into the
    // coordinates of the label's parent. That parent must be an ancestor of the field for mapTo to
    // work.
    const QRect field(textField->mapTo(title->parentWidget(), QPoint()), textField->size());
    const QMargins margins = textField->textMargins();
    const int frame = textField->hasFrame()
                          ? textField->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, textField)
                          : 0;
    const int left = field.left() + frame + kLineEditTextInset + margins.left();
    const int right = field.right() - frame - kLineEditTextInset - margins.right();
    // The right edge of a QRect is its last pixel, hence the + 1. A field at x 10, 200 wide, with
    // a frame of 2 and no text margins, gives left 14, right 205 and width 192. A very narrow
    // field gives 0.
    title->setGeometry(left, title->y(), std::max(0, right - left + 1), title->height());
    // The label has just been given a new place, so the next animation has to read its resting
    // position afresh.
    titleRestKnown_ = false;
}

void TitledTextFieldView::changeEvent(QEvent* event) {
    CustomContentView::changeEvent(event);
    // The outlets can still be null when such an event arrives. While the title is up, realigning
    // would pull the label about under its floating position, so it is left alone.
    if (event->type() == QEvent::LayoutDirectionChange && textField != nullptr && title != nullptr &&
        !isTitlePresented_) {
        alignToLeadingEdge();
    }
}

bool TitledTextFieldView::eventFilter(QObject* watched, QEvent* event) {
    // Arms the next edit to count as the beginning of editing. The event is only watched and goes
    // on to the field.
    if (watched == textField && event->type() == QEvent::FocusIn) editingBegun_ = false;
    return CustomContentView::eventFilter(watched, event);
}

void TitledTextFieldView::setBorderColor(const QColor& color) {
    borderColor_ = color;
    if (box) box->setFillColor(color);
}

void TitledTextFieldView::setupNormalPlaceholder(const QString& text) {
    // The text is stored for later: it goes into the field when the title has finished sinking.
    normalPlaceholder = placeholderOf(text, placaholderColor);
    applyFieldColors();
}

// The field's own roles, so that neither appearance's scheme palette recolours it on its box.
void TitledTextFieldView::applyFieldColors() {
    QPalette palette = textField->palette();
    palette.setColor(QPalette::Text, Palette::regularTextColor());
    palette.setColor(QPalette::PlaceholderText, placaholderColor);
    textField->setPalette(palette);
}

void TitledTextFieldView::setupAccentedPlaceholder(const QString& text) {
    accentedPlaceholder = placeholderOf(text, accentedPlaceholderColor);
}

void TitledTextFieldView::textShouldBeginEditing() { setAccented(false); }

void TitledTextFieldView::controlTextDidChange() { validate(); }

void TitledTextFieldView::validate() {
    const int count = static_cast<int>(textField->text().size());
    // Going from "" to "a" raises the title; from "a" to "ab" neither branch applies and nothing
    // moves.
    if (lastCount_ == 0 && count > 0) {
        isTitlePresented_ = true;
        title->setText(textField->placeholderText());
        titleShown_ = true;
        animateTitle(false, {});
    } else if (count == 0) {
        isTitlePresented_ = false;
        // The placeholder stays empty while the title sinks, or the two would be drawn over each
        // other; it returns in the completion.
        textField->setPlaceholderText({});
        QPointer<TitledTextFieldView> self(this);
        animateTitle(true, [self] {
            // The user may have typed again during the animation; the title is then wanted and
            // must not be hidden.
            if (!self || self->isTitlePresented_) return;
            self->titleShown_ = false;
            self->title->hide();
            showPlaceholder(*self->textField, self->normalPlaceholder);
        });
    }
    lastCount_ = count;
}

void TitledTextFieldView::animateTitle(bool hiding, std::function<void()> completion) {
    const auto transforms =
        floatingTitleTransforms(textField->width(), pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded());
    // The colour has to be set before the snapshot is taken, because the moving picture cannot be
    // recoloured afterwards.
    setTextColor(*title, hiding ? placaholderColor : titleColor());

    // The live title cannot be scaled: its snapshot at its resting place moves in its stead.
    if (!titleRestKnown_) {
        // Read once, because after a run the label stands at the end of its motion and its
        // position is no longer the resting one.
        titleRest_ = title->pos();
        titleRestKnown_ = true;
    }
    title->move(titleRest_);
    const QImage snapshot = snapshotOf(*title);
    const QRectF rest(title->parentWidget()->mapTo(this, titleRest_), title->size());
    title->hide();
    platform::Transaction::withoutImplicitAnimation([&] {
        titleLayer_->contents = snapshot;
        titleLayer_->setValue("bounds", QRectF(QPointF(), rest.size()));
        // The layer's origin is at the bottom: in a view 60 high, a title from y 30 to 46 is
        // placed at 60 - 46 = 14.
        titleLayer_->setValue("position", QPointF(rest.left(), height() - rest.bottom()));
        // If the title was never up, an edit that leaves the field empty plays the sinking unseen.
        titleLayer_->setValue("hidden", !titleShown_);
    });

    auto animation = platform::Animation::keyframe("transform", {}, 0.3);
    // Sinking passes through the same three stages in reverse; the middle one is reached after
    // 0.15 of the 0.3 seconds.
    for (const QMatrix4x4& transform : hiding ? std::array{transforms[2], transforms[1], transforms[0]} : transforms) {
        animation.values.emplace_back(transform);
    }
    animation.keyTimes = {0, 0.5, 1};
    animation.timingFunctions = {platform::TimingFunction::easeOut(), platform::TimingFunction::easeInEaseOut(),
                                 platform::TimingFunction::easeInEaseOut()};
    // The end value has to outlast the animation, since the label's final place is read from the
    // presented transform.
    animation.isRemovedOnCompletion = false;
    animation.fillMode = platform::Animation::FillMode::forwards;

    QPointer<TitledTextFieldView> self(this);
    // Rising and sinking use different keys, so a new direction is added beside the one still
    // running. On completion the label is placed first; after sinking, the caller's completion
    // then hides it.
    platform::Transaction::write([&] { titleLayer_->add(animation, hiding ? "true" : "false"); },
                                 [self, completion = std::move(completion)] {
                                     if (self) self->restTitle();
                                     if (completion) completion();
                                 });
    overlay_->update();
}

// Once nothing moves, the live title takes the place its snapshot ended at (the resting
// transforms are translations) and the snapshot goes.
void TitledTextFieldView::restTitle() {
    // When runs overlap, the first to end finds the other still moving and leaves the handover to
    // it.
    if (titleLayer_->isAnimating()) return;
    const auto end = titleLayer_->presentation().transform;
    // The layer's y grows upwards and the widget's downwards: a rise of 24 moves the label 24
    // pixels up from its resting place.
    title->move(titleRest_ + QPoint(qRound(end.translationX), -qRound(end.translationY)));
    title->setVisible(titleShown_);
    platform::Transaction::withoutImplicitAnimation([this] { titleLayer_->setValue("hidden", true); });
    overlay_->update();
}

}  // namespace facetta
