/*
 * Switches a search field, its box and its icon between an editing and a resting look, and passes
 * typed text to the delegate. editingChanged() applies both looks and is called on the field's
 * editing callback, on a palette change and on a new placeholder colour. The outlets for the field
 * and the box must be connected before customInit().
 */
#include "facetta/SearchView.h"

#include <QEvent>
#include <QPixmap>

#include "facetta/Palette.h"
#include "pantrel/Geometry.h"
#include "pantrel/ImageOperations.h"
#include "platform/error/Fatal.h"

namespace facetta {

SearchView::SearchView(Construction construction, QWidget* parent) : CustomContentView(construction, parent) {}

void SearchView::customInit() {
    CustomContentView::customInit();
    if (!searchTextField) platform::fatal("SearchView: outlet searchTextField is not connected");
    if (!textFieldBox) platform::fatal("SearchView: outlet textFieldBox is not connected");
    QPalette palette = searchTextField->palette();
    palette.setColor(QPalette::Text, Palette::regularTextColor());
    searchTextField->setPalette(palette);
    // The field holds this callback and could call it after the view is gone, hence the guarded
    // pointer.
    QPointer<SearchView> self(this);
    searchTextField->respondBlock = [self](bool editing) {
        if (self) self->editingChanged(editing);
    };
    // textEdited is emitted for the user's edits but not for setText(), so text set by code does
    // not reach the delegate.
    QObject::connect(searchTextField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (delegate != nullptr) delegate->searchPhraseDidChange(*this, text);
    });
    // The box shows its not-editing border from the start, not only after a first focus.
    editingChanged(false);
}

void SearchView::changeEvent(QEvent* event) {
    CustomContentView::changeEvent(event);
    // A new appearance repaints the box in the look of the current state.
    if (event->type() == QEvent::PaletteChange && textFieldBox) editingChanged(editing_);
}

void SearchView::setupImage(const QImage& image) {
    if (!imageView) platform::fatal("SearchView: outlet imageView is not connected");
    originalImage_ = image;
    showImage(image);
}

void SearchView::setupPlaceholder(const QString& text, const QColor& color) {
    placeholderColor = color;
    QPalette palette = searchTextField->palette();
    palette.setColor(QPalette::PlaceholderText, color);
    searchTextField->setPalette(palette);
    searchTextField->setPlaceholderText(text);
    searchTextField->setCursorColor(color);
    // During editing the border keeps its editing colour; the new one shows when editing ends.
    if (!editing_) editingChanged(false);
}

QColor SearchView::editingColor() { return pantrel::highlight(Palette::focusColor(), 0.4); }

void SearchView::editingChanged(bool editing) {
    editing_ = editing;
    if (editing) {
        textFieldBox->setBorderColor(editingColor());
        // The tint is applied to the untouched original each time, so repeated calls do not build
        // on each other.
        showImage(originalImage_ ? std::optional(pantrel::withTintColor(*originalImage_, editingColor()))
                                 : std::nullopt);
    } else {
        textFieldBox->setBorderColor(placeholderColor);
        showImage(originalImage_);
    }
}

void SearchView::showImage(const std::optional<QImage>& image) {
    // The image view is optional here, so a search view without an icon still changes its border.
    if (!imageView) return;
    if (image) {
        imageView->setPixmap(QPixmap::fromImage(*image));
    } else {
        imageView->clear();
    }
}

}  // namespace facetta
