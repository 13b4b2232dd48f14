/*
 * Draws the one-line row of the optimal location action, from the background up to the title.
 * setup stores the localized title and whether a separator is wanted, and paint uses both along
 * with the current hover and selection state.
 */
#include "facetta/CustomActionRowView.h"

#include <QPainter>

#include "LocationRowDrawing.h"
#include "facetta/Localized.h"

namespace facetta {
namespace {

using namespace location_rows;

const bool kCustomActionRowRegistered = registerRowContent<CustomActionRowView>();

}  // namespace

CustomActionRowView::CustomActionRowView() {
    needsDisplay = [this] { askRepaint(); };
}

void CustomActionRowView::setup(bool showsSeparator) {
    title = localized("locations.optimal_location");
    showsSeparator_ = showsSeparator;
}

void CustomActionRowView::paint(QPainter& painter, const QRectF& rect, const PaintState& state) {
    // Selection takes precedence over hover.
    paintBackground(painter, rect,
                    state.selected ? RowBackground::selected
                                   : (isHovered() ? RowBackground::hovered : RowBackground::regular));
    if (showsSeparator_) paintSeparator(painter, rect, true);
    // Centred where the flags are.
    const QRectF image(kLeadingInset + (kFlagWidth - kIconSide) / 2, (rect.height() - kIconSide) / 2,
                       kIconSide, kIconSide);
    // The icon spans 23 to 39 from the leading edge, centred at 31 like a flag that spans 16 to
    // 46.
    paintImage(painter, rowImage(ImageName::optimalLocation), placed(rect, image, state.rightToLeft));
    const QRectF text(kTextStart, 0, rect.width() - kTextStart - kLeadingInset, rect.height());
    paintText(painter, title, placed(rect, text, state.rightToLeft), titleColor, 14, false,
              state.rightToLeft);
}

}  // namespace facetta
