#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

namespace platform {

// Everything a layer's own drawing reads (without shadow or sublayers): two equal drawings paint
// the same pixels.
struct LayerDrawing {
    QRectF bounds;
    double cornerRadius = 0;
    QColor backgroundColor;
    std::vector<QColor> colors;
    std::vector<double> locations;
    QPointF startPoint;
    QPointF endPoint;
    QImage contents;
    QPainterPath path;
    QColor fillColor;
    QColor strokeColor;
    double lineWidth = 0;
    double strokeStart = 0;
    double strokeEnd = 1;
    Qt::PenCapStyle lineCap = Qt::FlatCap;

    // Contents compare by identity (QImage's cache key, which changes with every alteration),
    // not pixel by pixel.
    bool operator==(const LayerDrawing& other) const;
};

// What a shadow image is made from: the drawing, placed by `placement` (layer coordinates to the
// image's device-independent pixels) into `pixels` at `ratio`, blurred by `radius`, in `color`.
// Cheap members first: they tell most keys apart.
struct ShadowKey {
    QSize pixels;
    double ratio = 1;
    double radius = 0;
    QColor color;
    QPainter::RenderHints hints;
    QTransform placement;
    LayerDrawing drawing;

    bool operator==(const ShadowKey&) const = default;
};

// Shadows made so far, so that repainting an unchanged one draws the same image instead of
// painting and blurring the layer again. The least recently used go first once the images pass
// the budget; an image larger than the budget is made and not kept, and so is one that is asked
// for as passing (a frame of an animated drawing, whose key the next frame will not repeat).
class ShadowCache {
public:
    explicit ShadowCache(qsizetype budgetBytes);

    // The layer painter's, one per thread (layers are painted on the GUI thread), 4 MiB: shadows of
    // drawings that do not animate, and a window's take about 1 MiB (the connect button's discs
    // and glow).
    static ShadowCache& shared();

    enum class Use { lasting, passing };
    // The image kept under an equal key, else `make`'s, kept when it fits and lasts.
    QImage image(const ShadowKey& key, const std::function<QImage()>& make, Use use = Use::lasting);

    qsizetype bytes() const { return bytes_; }
    // Images made through this cache since it began (for tests and diagnostics).
    std::uint64_t made() const { return made_; }

private:
    struct Entry {
        ShadowKey key;
        QImage image;
    };

    qsizetype budget_;
    qsizetype bytes_ = 0;
    std::uint64_t made_ = 0;
    std::list<Entry> entries_;  // most recently used first
};

}  // namespace platform
