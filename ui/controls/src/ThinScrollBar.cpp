/*
 * Restyles a scroll area's vertical bar as a thin track with a rounded thumb and no arrow buttons,
 * by filling sizes and colours into one style sheet.
 */
#include "facetta/ThinScrollBar.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace facetta {
namespace {

QString css(const QColor& color) {
    // The alpha goes in as a whole number from 0 to 255, so half clear black becomes rgba(0, 0, 0,
    // 128).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace

void useThinScrollBar(QAbstractScrollArea& area, const ThinScrollBarColors& colors) {
    QScrollBar& bar = *area.verticalScrollBar();
    // A style sheet rather than a painted subclass: the style then lays out, hit-tests and paints
    // the same thumb.
    const int radius = kThinScrollBarWidth / 2 - 1;
    // The thumb loses a pixel on each side to its margin, so its radius is half of what remains: a
    // width of 8 would leave 6 and a radius of 3. Each arg call fills the lowest marker still
    // open, so their order must follow the numbers.
    bar.setStyleSheet(QStringLiteral("QScrollBar:vertical { background: %1; width: %2px; margin: 0;"
                                     " border: none; }"
                                     "QScrollBar::handle:vertical { background: %3; min-height: 24px;"
                                     " border-radius: %4px; margin: 1px; }"
                                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                                     " { height: 0; border: none; background: none; }"
                                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                                     " { background: none; }")
                          .arg(css(colors.track))
                          .arg(kThinScrollBarWidth)
                          .arg(css(colors.thumb))
                          .arg(radius));
    // The sheet belongs to the bar the area has now; a bar set later would need this call again.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

}  // namespace facetta
