/*
 * Builds a row of one-digit cells that together take a passcode, with typing, pasting, deleting
 * and arrow keys running across the cells. Before an edit the text field records its text and
 * selection in the formatter, whose validate keeps what fits the cell and reports the remainder.
 * The cell passes that remainder to the row, which moves the focus or fills the next cell on a
 * later turn of the main queue. Text set by code carries no recorded edit and is not filtered by
 * the formatter.
 */
#include "facetta/PasscodeView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <utility>
#include <variant>

#include "facetta/Palette.h"
#include "facetta/PasscodeValidation.h"
#include "pantrel/FontService.h"
#include "platform/dispatch/DispatchQueue.h"

namespace facetta {
namespace {

// Whether a key press would change the field's text, so that it counts as an edit.
bool changesText(const QKeyEvent& event) {
    if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) ||
        event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo)) {
        return true;
    }
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) return true;
    // Control characters, such as those a Ctrl shortcut yields, are not printable and so do not
    // count as edits.
    const QString text = event.text();
    return !text.isEmpty() && text.front().isPrint();
}

// Both helpers cut by code point, so a surrogate pair is never split.
QString withoutFirstCharacter(const QString& text) { return text.mid(firstCharacterSize(text)); }

QString firstCharacter(const QString& text) { return text.left(firstCharacterSize(text)); }

}  // namespace

PasscodeNumberFormatter::PasscodeNumberFormatter(
    std::function<void(const QString&)> validateValueChangeHandler, QObject* parent)
    : QValidator(parent), validateValueChangeHandler_(std::move(validateValueChangeHandler)) {}

// Has to be called before Qt applies the edit, because validate sees just the resulting text and
// cannot tell from it where the change began.
void PasscodeNumberFormatter::beginEdit(const QString& old, int location, int length) {
    edit_ = Edit{old, location, length};
}

void PasscodeNumberFormatter::endEdit() { edit_.reset(); }

QValidator::State PasscodeNumberFormatter::validate(QString& input, int& position) const {
    // With no edit recorded, the text comes from code and is accepted as it is.
    if (!edit_) return Acceptable;
    const PasscodeEdit verdict = partialValidate(edit_->old, edit_->location, edit_->length, input);
    if (std::holds_alternative<PasscodeEditAccepted>(verdict)) return Acceptable;
    if (std::holds_alternative<PasscodeEditRejected>(verdict)) return Invalid;
    const auto& replaced = std::get<PasscodeEditReplaced>(verdict);
    // Writing to input and position makes the line edit take the shortened text and the new caret
    // instead of what was typed or pasted.
    input = replaced.text;
    position = replaced.caret;
    // The field validates its replaced text once more: that one is taken as it is.
    edit_.reset();
    if (validateValueChangeHandler_) validateValueChangeHandler_(replaced.remainder);
    return Acceptable;
}

PasscodeNumberTextField::PasscodeNumberTextField(QWidget* parent) : CursorColorTextField(parent) {
    // Edits come only from keys and input methods, whose starting point the field records.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

void PasscodeNumberTextField::setFormatter(PasscodeNumberFormatter* formatter) {
    formatter_ = formatter;
    setValidator(formatter);
}

// The first edit after the field gains focus also announces itself, which clears the row's accent.
// The edit's start is the selection if there is one, otherwise the caret with length 0.
void PasscodeNumberTextField::beforeEdit() {
    if (!editingBegun_) {
        editingBegun_ = true;
        if (aboutToBeginEditing) aboutToBeginEditing();
    }
    if (formatter_ == nullptr) return;
    const bool selected = hasSelectedText();
    formatter_->beginEdit(text(), selected ? selectionStart() : cursorPosition(),
                          selected ? selectionLength() : 0);
}

void PasscodeNumberTextField::keyPressEvent(QKeyEvent* event) {
    // Commands that cross cells are offered first. A handled key is accepted and does not reach
    // the line edit.
    if (commandHandler && commandHandler(*event)) {
        event->accept();
        return;
    }
    if (changesText(*event)) beforeEdit();
    CursorColorTextField::keyPressEvent(event);
    // Drops a record that validate did not use up, so that a later setText is not judged against
    // an old edit.
    if (formatter_ != nullptr) formatter_->endEdit();
}

void PasscodeNumberTextField::inputMethodEvent(QInputMethodEvent* event) {
    // An input method also sends events that only update its preview text; those commit and
    // replace nothing and do not count as edits.
    if (!event->commitString().isEmpty() || event->replacementLength() != 0) beforeEdit();
    CursorColorTextField::inputMethodEvent(event);
    if (formatter_ != nullptr) formatter_->endEdit();
}

void PasscodeNumberTextField::focusInEvent(QFocusEvent* event) {
    CursorColorTextField::focusInEvent(event);
    // Re-arms the announcement, so the next edit in this visit counts as the first again.
    editingBegun_ = false;
    if (focusHandler) focusHandler(true);
}

void PasscodeNumberTextField::focusOutEvent(QFocusEvent* event) {
    CursorColorTextField::focusOutEvent(event);
    if (focusHandler) focusHandler(false);
}

PasscodeNumberView::PasscodeNumberView(QWidget* parent) : QWidget(parent) {
    textField_ = new PasscodeNumberTextField(this);
    textField_->setAlignment(Qt::AlignCenter);
    textField_->setFrame(false);
    QPalette palette = textField_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Palette::regularTextColor());
    textField_->setPalette(palette);
    textField_->setCursorColor(Palette::regularTextColor());
    textField_->setFont(pantrel::FontService::font(pantrel::FontService::Family::primary(),
                                                   pantrel::FontService::Style::regular, 14));
    // A QPointer turns null when the cell is destroyed, so the formatter's callback can test for
    // it.
    QPointer<PasscodeNumberView> self(this);
    textField_->setFormatter(new PasscodeNumberFormatter(
        [self](const QString& remainder) {
            if (self && self->delegate != nullptr)
                self->delegate->numberViewDidReceiveRemainder(*self, remainder);
        },
        textField_));
    textField_->commandHandler = [this](QKeyEvent& event) { return handleCommand(event); };
    textField_->aboutToBeginEditing = [this] {
        // Accenting belongs to the whole row, so the row clears it in all its cells. The line
        // after covers a cell without a delegate.
        if (delegate != nullptr) delegate->setAccented(false);
        isAccented = false;
    };
    textField_->focusHandler = [this](bool focused) { isFocused = focused; };
    // QLineEdit emits textEdited for user edits and not for setText. Typing 4 into an empty cell
    // leaves "4" with nothing behind it, so an empty remainder is reported and the focus moves on.
    // Deleting leaves empty text, and the focus stays.
    QObject::connect(textField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty() && withoutFirstCharacter(text).isEmpty() && delegate != nullptr) {
            delegate->numberViewDidReceiveRemainder(*this, {});
        }
    });
}

void PasscodeNumberView::refresh(RefreshAction action) {
    if (action == RefreshAction::display) update();
}

// Takes over the keys that would do nothing inside a cell because the caret is already at its
// edge. Backspace and Left act at position 0, Right at the end of the text. With a selection, or
// away from the edge, the key goes to the line edit as usual.
bool PasscodeNumberView::handleCommand(QKeyEvent& event) {
    // Arrow keys on the numeric keypad carry KeypadModifier, so it is ignored; other modifiers
    // leave the key to the line edit.
    if (event.modifiers() & ~Qt::KeypadModifier) return false;
    const bool caretOnly = !textField_->hasSelectedText();
    const int caret = textField_->cursorPosition();
    if (event.key() == Qt::Key_Backspace && caretOnly && caret == 0) {
        if (delegate != nullptr) delegate->numberViewDidDeleteBackward(*this);
        return true;
    }
    if (event.key() == Qt::Key_Right && caretOnly && caret == textField_->text().size()) {
        if (delegate != nullptr) delegate->numberViewDidMoveRight(*this);
        return true;
    }
    if (event.key() == Qt::Key_Left && caretOnly && caret == 0) {
        if (delegate != nullptr) delegate->numberViewDidMoveLeft(*this);
        return true;
    }
    return false;
}

// Keeps the first digit and reports the rest: "4821" leaves 4 here and passes on "821". Empty text
// clears the cell without a report, and text that starts with a non-digit changes nothing.
void PasscodeNumberView::setText(const QString& text) {
    if (text.isEmpty()) {
        textField_->clear();
        return;
    }
    const QString first = firstCharacter(text);
    if (!isDecimalDigits(first)) return;
    textField_->setText(first);
    if (delegate != nullptr) delegate->numberViewDidReceiveRemainder(*this, text.mid(first.size()));
}

// The palette's focus blue all but vanishes on the window's blue ground: the focused cell shows
// by a white border twice as wide as its neighbours'.
QColor PasscodeNumberView::borderColor() const {
    if (isAccented) return Palette::applicationErrorColor();
    return Palette::regularTextColor();
}

// An accented cell keeps the thin border even while it has the focus, and its colour alone marks
// it.
qreal PasscodeNumberView::borderWidth() const { return isFocused && !isAccented ? 2 : 1; }

void PasscodeNumberView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = borderWidth();
    painter.setPen(QPen(borderColor(), width));
    painter.setBrush(Qt::NoBrush);
    // QPainter centres a stroke on its path, so half the width is taken off each side to keep the
    // border inside the widget: 1 pixel for the focused width of 2, half a pixel otherwise.
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
}

// The field sits two pixels low in its cell, as the digits' baseline wants.
void PasscodeNumberView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    textField_->setGeometry(0, 2, width(), height());
}

PasscodeView::PasscodeView(QWidget* parent) : QWidget(parent) {
    // A code's digits are read left to right in every language, as numbers are.
    setLayoutDirection(Qt::LeftToRight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Runs after the layout is installed, because it fetches the row through layout().
    setupNumberViews();
}

// Can rebuild the row from scratch. takeAt hands over the layout item but not its widget, so both
// are deleted; for a stretch the widget is null, and deleting null does nothing.
void PasscodeView::setupNumberViews() {
    QLayout* row = layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    numberViews_.clear();
    auto* box = static_cast<QHBoxLayout*>(row);
    for (int index = 0; index < numberLimit; ++index) {
        // A stretch goes between cells and not before the first, which spreads them over the full
        // width with the outer two at the edges.
        if (index > 0) box->addStretch(1);
        auto* cell = new PasscodeNumberView(this);
        cell->setFixedWidth(itemWidth);
        cell->isEnabled = isEnabled();
        cell->delegate = this;
        box->addWidget(cell);
        numberViews_.push_back(cell);
    }
    // A remembered cell would belong to the old row, so it is forgotten.
    pendingFocus_ = nullptr;
}

// Empty cells add nothing, so gaps do not show: cells holding 1, nothing and 3 give "13".
QString PasscodeView::code() const {
    QString code;
    for (const PasscodeNumberView* cell : numberViews_) code += cell->textField()->text();
    return code;
}

// Removes one character from each cell, which empties a cell holding a single digit, then returns
// to the first cell. setText does not emit textEdited, so the focus is not passed along meanwhile.
void PasscodeView::clear() {
    for (PasscodeNumberView* cell : numberViews_) {
        cell->textField()->setText(withoutFirstCharacter(cell->textField()->text()));
    }
    if (!numberViews_.empty()) focus(*numberViews_.front());
}

// Compares addresses and returns -1 for a cell that is not in the current row; callers rely on
// that to ignore it.
int PasscodeView::indexOf(const PasscodeNumberView& view) const {
    const auto found = std::find(numberViews_.begin(), numberViews_.end(), &view);
    return found == numberViews_.end() ? -1 : static_cast<int>(found - numberViews_.begin());
}

// While the row is hidden the wanted cell is just remembered, and showEvent gives it the focus. A
// later call replaces an earlier one.
void PasscodeView::focus(PasscodeNumberView& view) {
    if (isVisible()) {
        pendingFocus_ = nullptr;
        view.textField()->setFocus(Qt::OtherFocusReason);
    } else {
        pendingFocus_ = &view;
    }
}

void PasscodeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt marks a widget visible before sending its show event, so focus now takes its direct
    // branch. The index check skips a cell that is no longer in the row.
    if (pendingFocus_ && indexOf(*pendingFocus_) >= 0) focus(*pendingFocus_);
    pendingFocus_ = nullptr;
}

void PasscodeView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // A cell's isEnabled is its own member, not QWidget's function, so the row's state has to be
    // copied into it.
    for (PasscodeNumberView* cell : numberViews_) cell->isEnabled = isEnabled();
}

void PasscodeView::setAccented(bool accented) {
    for (PasscodeNumberView* cell : numberViews_) cell->isAccented = accented;
}

// Backspace in an empty third cell moves to the second and deletes its digit, so repeated presses
// eat the code from the end. In the first cell nothing happens.
void PasscodeView::numberViewDidDeleteBackward(PasscodeNumberView& view) {
    const int index = indexOf(view);
    if (index < 1) return;
    PasscodeNumberView& previous = *numberViews_[index - 1];
    focus(previous);
    previous.textField()->setText(withoutFirstCharacter(previous.textField()->text()));
}

void PasscodeView::numberViewDidMoveRight(PasscodeNumberView& view) {
    const int index = indexOf(view);
    if (index >= 0 && index + 1 < numberLimit) focus(*numberViews_[index + 1]);
}

void PasscodeView::numberViewDidMoveLeft(PasscodeNumberView& view) {
    const int index = indexOf(view);
    if (index >= 1) focus(*numberViews_[index - 1]);
}

// Each hand-over waits for the main queue, so a pasted code fills one cell per turn and the cell
// that handed on has finished its own edit first. A cell just filled with nothing left over passes
// the focus on at once: Qt delivers a burst of key events (a fast typist, a password manager
// typing the code) before the main queue's next turn, and a queued move would let the later digits
// land in the cell just filled.
void PasscodeView::numberViewDidReceiveRemainder(PasscodeNumberView& view, const QString& remainder) {
    if (remainder.isEmpty()) {
        const int index = indexOf(view);
        // The min keeps the focus on the last cell once that one is filled.
        if (index >= 0) focus(*numberViews_[std::min(index + 1, static_cast<int>(numberViews_.size()) - 1)]);
        return;
    }
    platform::DispatchQueue::main()->async(
        [row = QPointer<PasscodeView>(this), cell = QPointer<PasscodeNumberView>(&view), remainder] {
            // Either widget may have been destroyed before this turn came.
            if (!row || !cell) return;
            const int index = row->indexOf(*cell);
            if (index < 0) return;
            // Past the last cell there is nowhere to go: the surplus digits are dropped and the
            // focus stays here.
            if (index + 1 >= static_cast<int>(row->numberViews_.size())) {
                row->focus(*cell);
                return;
            }
            PasscodeNumberView& next = *row->numberViews_[index + 1];
            // Pasting "12-34" fills two cells; the remainder "-34" then starts with a non-digit,
            // so the third cell gets the focus and the rest is dropped.
            if (!isDecimalDigits(firstCharacter(remainder))) {
                // What follows a non-digit is not part of a code: the cell waits for a digit.
                row->focus(next);
            } else {
                // setText keeps one digit and reports the rest back to this method, which queues
                // the next turn. "3456" puts 3 in this cell and sends "456" on, until the
                // remainder is empty and the focus moves.
                next.setText(remainder);
            }
        });
}

}  // namespace facetta
