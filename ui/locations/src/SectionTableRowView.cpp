/*
 * Paints a section's header row: background, thin lines along the top and bottom edges, icon and
 * title. It registers itself as row content during static initialization.
 */
#include "facetta/SectionTableRowView.h"

#include <QPainter>

#include "LocationRowDrawing.h"

namespace facetta {
namespace {

using namespace location_rows;

const bool kSectionRowRegistered = registerRowContent<SectionTableRowView>();

}  // namespace

void SectionTableRowView::paint(QPainter& painter, const QRectF& rect, const PaintState& state) {
    painter.fillRect(rect, fillColor);
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), borderColor_);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), borderColor_);
    const double middle = (rect.height() - kIconSide) / 2;
    paintImage(painter, icon,
               placed(rect, QRectF(kLeadingInset, middle, kIconSide, kIconSide), state.rightToLeft));
    // The inset is subtracted twice, once for the leading side and once so that the title stops
    // one inset short of the trailing edge.
    const QRectF titleRect(kLeadingInset + kIconSide + 8, 0, rect.width() - 2 * kLeadingInset - kIconSide - 8,
                           rect.height());
    paintText(painter, title, placed(rect, titleRect, state.rightToLeft), titleColor, 11, true,
              state.rightToLeft);
}

}  // namespace facetta
