#pragma once

#include <QAbstractButton>
#include <memory>
#include <optional>

#include "facetta/ButtonCell.h"

class QGraphicsDropShadowEffect;

namespace facetta {

// A button drawn by its cell, which it owns and keeps told of its state (enabled, pressed, title)
// before each drawing; its font lies under the cell's. It tells an appearance-configurable cell
// when the interface turns light or dark (a palette change).
class ValidateAppearenceButton : public QAbstractButton, public CellControlView {
public:
    // Without a cell the button draws through a plain one.
    explicit ValidateAppearenceButton(QWidget* parent = nullptr, std::unique_ptr<ButtonCell> cell = nullptr);
    ~ValidateAppearenceButton() override;

    ButtonCell& cell() const { return *cell_; }
    template <class Cell>
    Cell* cellAs() const {
        return dynamic_cast<Cell*>(cell_.get());
    }
    void setCell(std::unique_ptr<ButtonCell> cell);

    const QImage& image() const { return cell_->image; }
    void setImage(const QImage& image);
    ControlStateValue state() const { return cell_->state(); }
    void setState(ControlStateValue state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // CellControlView.
    QSizeF frameSize() const override { return size(); }
    QFont controlFont() const override { return font(); }
    void setNeedsDisplay() override { update(); }
    void invalidateCursorRects() override;
    void addCursorRect(const QRectF& rect, const QCursor& cursor) override;
    void resetCursorRects() override;
    std::optional<ControlShadow> shadow() const override { return shadow_; }
    void setShadow(const ControlShadow& shadow) override;

protected:
    // Copies the button's state into the cell.
    void syncCell() const;
    // Copies it and lets the cell follow a changed state.
    void stateDidChange();
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The appearance pass: the cell sets itself up again when it can.
    virtual void viewDidChangeEffectiveAppearance();

private:
    std::unique_ptr<ButtonCell> cell_;
    // Gives the effect the shadow; a change asked for while painting waits for the main queue,
    // since the effect must not change while it draws the button.
    void applyShadow();

    std::optional<ControlShadow> shadow_;
    bool painting_ = false;
    bool shadowPending_ = false;
    QGraphicsDropShadowEffect* shadowEffect_ = nullptr;  // owned by the button once set
};

}  // namespace facetta
