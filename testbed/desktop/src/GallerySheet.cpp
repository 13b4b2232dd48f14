#include "testbed_desktop/GallerySheet.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace testbed_desktop {
namespace {

constexpr int kMargin = 8;
constexpr int kLabelHeight = 18;

}  // namespace

void GallerySheet::add(const QString& label, const QImage& picture) { cells_.push_back({label, picture}); }

QImage GallerySheet::render() const {
    const int columns = std::max(1, columns_);
    int cellWidth = 120;
    int cellHeight = 40;
    for (const auto& cell : cells_) {
        const QSizeF size = cell.picture.deviceIndependentSize();
        cellWidth = std::max(cellWidth, static_cast<int>(size.width()));
        cellHeight = std::max(cellHeight, static_cast<int>(size.height()));
    }
    const int rows = std::max<int>(1, (static_cast<int>(cells_.size()) + columns - 1) / columns);
    const int strideX = cellWidth + kMargin;
    const int strideY = cellHeight + kLabelHeight + kMargin;
    QImage sheet(kMargin + columns * strideX, kMargin + rows * strideY, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    for (std::size_t index = 0; index < cells_.size(); ++index) {
        const int column = static_cast<int>(index) % columns;
        const int row = static_cast<int>(index) / columns;
        const QPoint origin(kMargin + column * strideX, kMargin + row * strideY);
        painter.setPen(Qt::black);
        painter.drawText(QRect(origin, QSize(cellWidth, kLabelHeight)), Qt::AlignLeft | Qt::AlignVCenter,
                         cells_[index].label);
        const QSizeF size = cells_[index].picture.deviceIndependentSize();
        painter.drawImage(QRectF(QPointF(origin.x(), origin.y() + kLabelHeight), size), cells_[index].picture);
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
