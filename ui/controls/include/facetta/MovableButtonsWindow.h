#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "facetta/TitleButtonsPlacement.h"

namespace facetta {

inline constexpr int kTitlebarHeight = 28;

// One of the title bar's own buttons: a disc in its kind's colour (grey while disabled) with its
// symbol shown while the pointer is over the bar.
class TitleBarButton : public QAbstractButton {
public:
    enum class Kind { close, minimize, zoom };
    TitleBarButton(Kind kind, QWidget* parent);

    Kind kind() const { return kind_; }
    QSize sizeHint() const override { return {14, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

// The disc's colour of a lit button of that kind.
QColor titleBarButtonFill(TitleBarButton::Kind kind);

// The main window: frameless, with a bar of its own over the top of its content, as high as a
// title bar, laid out in the program's direction. The bar drags the window and holds close,
// minimise and zoom buttons, first where a bar puts them (7, 27 and 47 from its leading edge), then,
// measured once, placed at the leading margin on every layout pass, mirrored as the interface asks.
class MovableButtonsWindow : public QWidget {
public:
    explicit MovableButtonsWindow(std::unique_ptr<QWidget> content);

    QWidget* content() const { return content_; }
    QWidget* titleBar() const { return bar_; }
    const std::vector<TitleBarButton*>& buttons() const { return buttons_; }
    const TitleButtonsMeasure& measure() const { return measure_; }

    // The content's part below the bar.
    QRect contentLayoutRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutTitleBar();

    QWidget* content_;
    QWidget* bar_;
    std::vector<TitleBarButton*> buttons_;
    TitleButtonsMeasure measure_;
};

// How much of a window's content its own title bar covers: the bar's height for a window with one,
// else 0.
int titlebarHeight(const QWidget& window);

}  // namespace facetta
