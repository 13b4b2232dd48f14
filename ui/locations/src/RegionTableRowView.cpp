/*
 * Draws the row of one region: a pin or a custom icon, the name, the connection quality and the
 * star. The setup call copies the name and image out of the item, and painting works from those
 * copies.
 */
#include "facetta/RegionTableRowView.h"

#include <QPainter>

#include "LocationRowDrawing.h"
#include "facetta/RegionRowItem.h"

namespace facetta {
namespace {

using namespace location_rows;

// A double flag is wider than the pin; it gets the height of a row's flag.
constexpr double kDoubleFlagHeight = 22;

// The constant exists for its initializer, which registers this view during static initialization.
const bool kRegionRowRegistered = registerRowContent<RegionTableRowView>();

}  // namespace

RegionTableRowView::RegionTableRowView() = default;

RegionTableRowView::~RegionTableRowView() = default;

void RegionTableRowView::setup(const std::shared_ptr<RegionRowItem>& item, bool showsSeparator,
                               std::function<void(bool)> action) {
    observe(item);
    name_ = QString::fromStdString(item->name());
    // The item's icon is used only if the item asks for it and has one; otherwise the pin is
    // shown.
    image_ = item->alwaysUseCustomIcon() && item->icon() ? *item->icon() : rowImage(ImageName::pin);
    starAction = std::move(action);
    setShowsSeparator(showsSeparator);
    askRepaint();
}

// Centres the icon vertically: in a row 40 high, a double flag of height 22 starts at 9. The text
// start is the same for both kinds of icon.
RegionTableRowView::Places RegionTableRowView::places(const QRectF& row, bool doubleFlag) {
    const double height = doubleFlag ? kDoubleFlagHeight : kIconSide;
    const double width = doubleFlag ? 2 * kIconSide : kIconSide;
    // A double flag grows towards the leading edge, so that its name stays in line with the pins'.
    const double iconEnd = kRegionIconStart + kIconSide;
    return {.icon = QRectF(iconEnd - width, (row.height() - height) / 2, width, height),
            .textStart = kRegionTextStart};
}

void RegionTableRowView::paint(QPainter& painter, const QRectF& rect, const PaintState& state) {
    paintRowBase(painter, rect, state);
    const bool rtl = state.rightToLeft;
    // Copies of a QImage that share their data have the same cache key, so this recognises the pin
    // without comparing pixels. Any other image is laid out as a double flag.
    const bool isPin = image_.cacheKey() == rowImage(ImageName::pin).cacheKey();
    const Places where = places(rect, !isPin);
    paintImage(painter, image_, placed(rect, where.icon, rtl));
    // The name ends 8 units before the quality indicator, so the two do not touch.
    const double textEnd = qualityRect(rect, true).left() - 8;
    const double textStart = where.textStart;
    paintText(painter, name_, placed(rect, QRectF(textStart, 0, textEnd - textStart, rect.height()), rtl),
              textColor, 14, false, rtl);
    paintQuality(painter, rect, state);
    paintStar(painter, rect, state);
}

}  // namespace facetta
