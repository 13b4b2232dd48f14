#pragma once

#include <QPointer>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "facetta/CursorColorTextField.h"
#include "facetta/ViewRefreshable.h"

namespace facetta {

class PasscodeNumberView;

// What a cell tells its row.
class PasscodeNumberDelegate {
public:
    virtual ~PasscodeNumberDelegate() = default;
    // The cell's field is about to begin editing (with false).
    virtual void setAccented(bool accented) = 0;
    virtual void numberViewDidDeleteBackward(PasscodeNumberView& view) = 0;
    virtual void numberViewDidMoveRight(PasscodeNumberView& view) = 0;
    virtual void numberViewDidMoveLeft(PasscodeNumberView& view) = 0;
    // The cell became one character long (remainder empty), or text did not fit into it.
    virtual void numberViewDidReceiveRemainder(PasscodeNumberView& view, const QString& remainder) = 0;
};

// Lets at most one digit into a cell and hands the rest of an edit on. Qt shows a validator only
// the proposed text, so the field tells it beforehand what the edit starts from; without that (a
// text set by code) everything passes.
class PasscodeNumberFormatter : public QValidator {
public:
    explicit PasscodeNumberFormatter(std::function<void(const QString&)> validateValueChangeHandler,
                                     QObject* parent = nullptr);

    // The field's text and selection before the edit it is about to make; cleared after it.
    void beginEdit(const QString& old, int location, int length);
    void endEdit();

    State validate(QString& input, int& position) const override;

private:
    std::function<void(const QString&)> validateValueChangeHandler_;
    struct Edit {
        QString old;
        int location = 0;
        int length = 0;
    };
    mutable std::optional<Edit> edit_;
};

// A cell's digit field: no frame, no focus ring (the cell's border shows focus). It reports the
// edits and keys the cell reacts to, before its own handling.
class PasscodeNumberTextField : public CursorColorTextField {
public:
    explicit PasscodeNumberTextField(QWidget* parent = nullptr);

    void setFormatter(PasscodeNumberFormatter* formatter);

    // Whether a key is consumed before the field's own handling.
    std::function<bool(QKeyEvent&)> commandHandler;
    // The first text-changing input after the focus came, accepted or not, before validation.
    std::function<void()> aboutToBeginEditing;
    std::function<void(bool focused)> focusHandler;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void beforeEdit();
    PasscodeNumberFormatter* formatter_ = nullptr;
    bool editingBegun_ = false;
};

// One cell: a rounded border coloured by error, focus or neither, around its field.
class PasscodeNumberView : public QWidget, public RefreshTarget {
public:
    explicit PasscodeNumberView(QWidget* parent = nullptr);

    static constexpr int characterLimit = 1;
    PasscodeNumberDelegate* delegate = nullptr;
    ViewRefreshable<bool> isFocused{*this, false, {RefreshAction::display}};
    ViewRefreshable<bool> isAccented{*this, false, {RefreshAction::display}};
    ViewRefreshable<bool> isEnabled{*this, true, {RefreshAction::display}};

    PasscodeNumberTextField* textField() const { return textField_; }
    // Keeps the text's first character and hands the rest on; a first character that is no digit
    // fills nothing, hands nothing on and focuses this cell.
    void setText(const QString& text);
    // The border's colour and line width now.
    QColor borderColor() const;
    qreal borderWidth() const;

    void refresh(RefreshAction action) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool handleCommand(QKeyEvent& event);
    PasscodeNumberTextField* textField_ = nullptr;
};

// The row of six digit cells of a one-time code: focus follows each digit, backspace and the
// arrows move between cells, and a pasted code spreads over them. Hand-overs between cells run on
// the main queue, one cell per turn.
class PasscodeView : public QWidget, public PasscodeNumberDelegate {
public:
    explicit PasscodeView(QWidget* parent = nullptr);

    static constexpr int numberLimit = 6;
    static constexpr int itemWidth = 34;

    const std::vector<PasscodeNumberView*>& numberViews() const { return numberViews_; }
    // Rebuilds the cells. Enabling or disabling the row does the same to every cell and field.
    void setupNumberViews();
    // The cells' texts from the first to the last.
    QString code() const;
    // Empties the cells and focuses the first.
    void clear();

    void setAccented(bool accented) override;
    void numberViewDidDeleteBackward(PasscodeNumberView& view) override;
    void numberViewDidMoveRight(PasscodeNumberView& view) override;
    void numberViewDidMoveLeft(PasscodeNumberView& view) override;
    void numberViewDidReceiveRemainder(PasscodeNumberView& view, const QString& remainder) override;

    // Focuses the cell's field; in a row not shown yet, at its next show.
    void focus(PasscodeNumberView& view);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int indexOf(const PasscodeNumberView& view) const;
    std::vector<PasscodeNumberView*> numberViews_;
    QPointer<PasscodeNumberView> pendingFocus_;
};

}  // namespace facetta
