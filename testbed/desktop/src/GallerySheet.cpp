#include "testbed_desktop/GallerySheet.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace testbed_desktop {
namespace {

constexpr int kMargin = 8;
constexpr int kLabelHeight = 18;
constexpr int kMaximumLabelWidth = 260;  // longer labels are elided in the middle
// The sheet is as sharp as the sharpest picture, so thin strokes of 2x pictures survive.
constexpr qreal kSheetRatio = 2;
constexpr int kCheck = 4;  // side of a checkerboard square, in logical pixels

// Two greys that tell transparency, alphas and white or black strokes apart from the sheet.
void fillCheckerboard(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, QColor(190, 190, 190));
    for (qreal y = area.top(); y < area.bottom(); y += kCheck) {
        const int row = static_cast<int>((y - area.top()) / kCheck);
        for (qreal x = area.left() + (row % 2) * kCheck; x < area.right(); x += 2 * kCheck) {
            painter.fillRect(QRectF(x, y, kCheck, kCheck), QColor(140, 140, 140));
        }
    }
    painter.restore();
}

}  // namespace

void GallerySheet::add(const QString& label, const QImage& picture) { cells_.push_back({label, picture}); }

QImage GallerySheet::render() const {
    const int columns = std::max(1, columns_);
    QFont labelFont;
    labelFont.setPixelSize(11);
    const QFontMetrics labelMetrics(labelFont);
    // Columns share the widest cell's width; each row is as tall as its tallest picture.
    int cellWidth = 120;
    for (const auto& cell : cells_) {
        cellWidth = std::max({cellWidth, static_cast<int>(cell.picture.deviceIndependentSize().width() + 0.5),
                              std::min(kMaximumLabelWidth, labelMetrics.horizontalAdvance(cell.label) + 2)});
    }
    const int rows = std::max<int>(1, (static_cast<int>(cells_.size()) + columns - 1) / columns);
    std::vector<int> rowTops(static_cast<std::size_t>(rows) + 1, kMargin);
    for (int row = 0; row < rows; ++row) {
        int height = 24;
        for (int column = 0; column < columns; ++column) {
            const auto index = static_cast<std::size_t>(row * columns + column);
            if (index < cells_.size()) {
                height = std::max(
                    height, static_cast<int>(cells_[index].picture.deviceIndependentSize().height() + 0.5));
            }
        }
        rowTops[static_cast<std::size_t>(row) + 1] =
            rowTops[static_cast<std::size_t>(row)] + kLabelHeight + height + kMargin;
    }
    const int strideX = cellWidth + kMargin;
    const QSize logical(kMargin + columns * strideX, rowTops.back());
    // Opaque: the background is filled, so the sheet needs no alpha channel, which would make the PNG
    // writer convert the whole sheet to unpremultiplied colours first.
    QImage sheet(logical * kSheetRatio, QImage::Format_RGB32);
    sheet.setDevicePixelRatio(kSheetRatio);
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    // A 1x picture is scaled up smoothly rather than by repeating pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(labelFont);
    for (std::size_t index = 0; index < cells_.size(); ++index) {
        const int column = static_cast<int>(index) % columns;
        const auto row = static_cast<std::size_t>(static_cast<int>(index) / columns);
        const QPoint origin(kMargin + column * strideX, rowTops[row]);
        painter.setPen(Qt::black);
        painter.drawText(QRect(origin, QSize(cellWidth, kLabelHeight)), Qt::AlignLeft | Qt::AlignVCenter,
                         labelMetrics.elidedText(cells_[index].label, Qt::ElideMiddle, cellWidth));
        const QSizeF size = cells_[index].picture.deviceIndependentSize();
        const QRectF target(QPointF(origin.x(), origin.y() + kLabelHeight), size);
        fillCheckerboard(painter, target);
        painter.drawImage(target, cells_[index].picture);
    }
    return sheet;
}

std::filesystem::path GallerySheet::galleryFolder() {
    if (const char* folder = std::getenv("TAVRIN_GALLERY_DIR"); folder != nullptr && *folder != '\0') {
        return folder;
    }
    return std::filesystem::current_path() / "gallery";
}

std::filesystem::path GallerySheet::write(const std::filesystem::path& relative) const {
    const auto file = galleryFolder() / relative;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return {};
    if (!render().save(QString::fromStdString(file.string()), "PNG")) return {};
    return file;
}

}  // namespace testbed_desktop
