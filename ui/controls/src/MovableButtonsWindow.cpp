/*
 * A frameless window with its own title bar, whose three round buttons close, minimise and zoom
 * it. The content fills the whole window and the bar lies over its top; contentLayoutRect() gives
 * the part left free. Showing and resizing both run layoutTitleBar(), which measures the buttons'
 * starting places once and afterwards places them from that measure. Pressing the bar hands the
 * drag to the window system.
 */
#include "facetta/MovableButtonsWindow.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWindow>
#include <array>

#include "pantrel/LocalizationAdapter.h"

namespace facetta {
namespace {

// Indexed alongside buttons_, so another button needs another entry. The distances count from the
// leading edge, which is the right one in a right-to-left bar.
constexpr std::array kFirstButtonLeadingX{7, 27, 47};

}  // namespace

TitleBarButton::TitleBarButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

// The colours desktops give these buttons: red close, amber minimise, green zoom.
QColor titleBarButtonFill(TitleBarButton::Kind kind) {
    switch (kind) {
        case TitleBarButton::Kind::close:
            return {255, 95, 87};
        case TitleBarButton::Kind::minimize:
            return {254, 188, 46};
        case TitleBarButton::Kind::zoom:
            return {40, 200, 64};
    }
    return {255, 95, 87};
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A circle as wide as the button and centred in its height, drawn in by half a unit to leave
    // room for the outline. A 14 by 16 button gets a disc 13 wide at 0.5, 1.5.
    const QRectF disc = QRectF(0, (height() - width()) / 2.0, width(), width()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Asks the bar rather than the button, so the glyphs of the enabled buttons appear together.
    // The button needs a parent for this.
    const bool hovered = parentWidget()->underMouse() && isEnabled();
    QColor fill = isEnabled() ? titleBarButtonFill(kind_) : QColor(205, 205, 205);
    if (isDown()) fill = fill.darker(125);
    painter.setPen(QPen(fill.darker(120), 0.5));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    if (!hovered) return;
    // The glyph, dark on the colour, as the pointer crosses the bar.
    painter.setPen(QPen(QColor(0, 0, 0, 140), 1.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = disc.center();
    // Half the glyph's extent: 2.86 for a disc 13 wide.
    const qreal arm = disc.width() * 0.22;
    switch (kind_) {
        case Kind::close:
            painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
            painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
            break;
        case Kind::minimize: painter.drawLine(centre + QPointF(-arm, 0), centre + QPointF(arm, 0)); break;
        case Kind::zoom:
            painter.drawLine(centre + QPointF(-arm, 0), centre + QPointF(arm, 0));
            painter.drawLine(centre + QPointF(0, -arm), centre + QPointF(0, arm));
            break;
    }
}

MovableButtonsWindow::MovableButtonsWindow(std::unique_ptr<QWidget> content)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), content_(content.release()), bar_(new QWidget(this)) {
    // The window becomes the content's Qt parent and deletes it, which is why the unique_ptr was
    // released.
    content_->setParent(this);
    // Makes Qt send the bar the hover events that eventFilter() waits for.
    bar_->setAttribute(Qt::WA_Hover);
    bar_->installEventFilter(this);
    for (const auto kind : {TitleBarButton::Kind::close, TitleBarButton::Kind::minimize, TitleBarButton::Kind::zoom}) {
        buttons_.push_back(new TitleBarButton(kind, bar_));
    }
    // The indexes rely on the order of kinds in the loop above.
    QObject::connect(buttons_[0], &QAbstractButton::clicked, this, [this] { close(); });
    QObject::connect(buttons_[1], &QAbstractButton::clicked, this, [this] { showMinimized(); });
    QObject::connect(buttons_[2], &QAbstractButton::clicked, this,
                     [this] { isMaximized() ? showNormal() : showMaximized(); });
    // The content became a child after the bar and would otherwise cover it.
    bar_->raise();
}

QRect MovableButtonsWindow::contentLayoutRect() const { return rect().adjusted(0, kTitlebarHeight, 0, 0); }

void MovableButtonsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTitleBar();
}

void MovableButtonsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutTitleBar();
}

void MovableButtonsWindow::layoutTitleBar() {
    content_->setGeometry(rect());
    bar_->setGeometry(0, 0, width(), kTitlebarHeight);
    const bool barRightToLeft = bar_->layoutDirection() == Qt::RightToLeft;
    // An empty measure marks the first layout. The buttons must stand at their starting places
    // before they are measured below.
    if (measure_.buttonLeadingOffsets.empty()) {
        // Where a bar of this direction first puts its buttons; Qt mirrors no geometry set by hand.
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const QRect leading(kFirstButtonLeadingX[i], 0, buttons_[i]->width(), buttons_[i]->height());
            // In a right-to-left bar 400 wide, a button 14 wide with leading 7 lands at x 379.
            buttons_[i]->setGeometry(QStyle::visualRect(bar_->layoutDirection(), bar_->rect(), leading));
        }
    }
    std::vector<QRectF> frames;
    for (const auto* button : buttons_) frames.emplace_back(button->geometry());
    if (measure_.buttonLeadingOffsets.empty()) measure_ = measureTitleButtons(frames, width());
    const auto origins = placeTitleButtons(measure_, frames, width(), barRightToLeft,
                                           pantrel::LocalizationAdapter::isRightToLeftAdaptNeeded());
    // The origins are y up within a band centred in the bar.
    const qreal bandTop = (kTitlebarHeight - kTitleButtonsBandHeight) / 2;
    for (std::size_t i = 0; i < origins.size(); ++i) {
        // Turns y-up into y-down: in a band 20 high with its top at 4, a button 14 high with
        // origin y 3 gets 4 + 20 - (3 + 14) = 7.
        const qreal top = bandTop + kTitleButtonsBandHeight - (origins[i].y() + frames[i].height());
        buttons_[i]->move(qRound(origins[i].x()), qRound(top));
    }
}

bool MovableButtonsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle() != nullptr) {
            // A left press on an enabled button is taken by that button, so it does not start a
            // move.
            windowHandle()->startSystemMove();
            return true;
        }
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            // Their glyphs depend on the bar being hovered, so crossing its edge must repaint
            // them.
            for (auto* button : buttons_) button->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

int titlebarHeight(const QWidget& window) {
    const auto* movable = dynamic_cast<const MovableButtonsWindow*>(&window);
    // Gives 0 for other kinds of window, so callers can subtract it without a check.
    return movable == nullptr ? 0 : window.rect().height() - movable->contentLayoutRect().height();
}

}  // namespace facetta
