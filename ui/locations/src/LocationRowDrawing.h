#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <string>

#include "facetta/ContentRegistry.h"
#include "facetta/Images.h"

class QColor;
class QPainter;

namespace facetta::location_rows {

// The parts of a location row, left to right, in points; mirrored right to left where painted.
constexpr double kLeadingInset = 16;
constexpr double kFlagWidth = 30;
constexpr double kIconSide = 16;
constexpr double kTextStart = 56;
constexpr double kRegionIconStart = 60;
constexpr double kRegionTextStart = 88;
constexpr double kArrowSide = 16;
constexpr double kStarSide = 16;
constexpr double kQualityWidth = 20;
constexpr double kQualityHeight = 14;

enum class RowBackground { regular, hovered, selected };

// The row's rectangle for a part placed left to right, mirrored in a right-to-left row.
QRectF placed(const QRectF& row, const QRectF& leftToRight, bool rightToLeft);
// The trailing parts, right to left from the row's end: arrow, star, quality indicator.
QRectF arrowRect(const QRectF& row);
QRectF starRect(const QRectF& row);
QRectF qualityRect(const QRectF& row, bool besideArrow);

// Hover: the hover colour fading into the list's towards the row's end. Selected: the selection
// gradient, top to bottom in the dark appearance.
void paintBackground(QPainter& painter, const QRectF& row, RowBackground background);
// The line at the row's top, fading into the list's colour towards the end unless `plain`.
void paintSeparator(QPainter& painter, const QRectF& row, bool plain);
// Fitted into the rectangle, keeping its proportions, centred.
void paintImage(QPainter& painter, const QImage& image, const QRectF& rect);
// One line, elided to the width, in the row's reading direction.
void paintText(QPainter& painter, const QString& text, const QRectF& rect, const QColor& color,
               double pixelSize, bool semibold, bool rightToLeft);

// Registers the row class as the interface library's content of its name, at library load.
template <class Row>
bool registerRowContent() {
    ContentRegistry::shared().add(std::string(kFrameworkBundleIdentifier), std::string(Row::kTypeName),
                                  [](QObject*) { return std::make_unique<Row>(); });
    return true;
}

// Interface images read once per process (rows are made for every visible item).
const QImage& rowImage(ImageName name);

}  // namespace facetta::location_rows
