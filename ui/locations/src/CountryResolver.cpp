/*
 * Builds and caches the flag images of the location lists. A flag is loaded from the bundle,
 * clipped to an oval and, except for one code, given a white ring; double flags and region flags
 * are then composed from those finished flags. Each kind has its own map behind one shared mutex,
 * and a result of none means the picture could not be had.
 */
#include "facetta/CountryResolver.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "facetta/FlagPicture.h"
#include "facetta/FrameworkBundle.h"
#include "pantrel/Geometry.h"
#include "pantrel/ImageOperations.h"

namespace facetta {
namespace {

constexpr qreal kFlagPixelRatio = 2;
constexpr qreal kRegionCornerRadius = 2;
constexpr std::string_view kDoubleVPNCountry = "A1";

using CodePair = std::pair<std::string, std::string>;

// One mutex guards all three maps. Entries are never erased, so the cache grows with the number of
// distinct codes and pairs asked for.
struct FlagCache {
    std::mutex mutex;
    std::map<std::string, std::optional<QImage>, std::less<>> flags;
    std::map<std::string, std::optional<QImage>, std::less<>> regionFlags;
    std::map<CodePair, std::optional<QImage>> doubleFlags;
};

FlagCache& flagCache() {
    static FlagCache shared;
    return shared;
}

// Made outside the lock (a double flag asks for two flags); when two threads make the same image,
// the first one stored wins, so every caller shares its buffer.
template <class Map, class Key>
std::optional<QImage> cachedFlag(Map& map, const Key& key,
                                 const std::function<std::optional<QImage>()>& make) {
    {
        std::lock_guard lock(flagCache().mutex);
        // A stored none counts as found too, so a flag that failed to load once is not tried again
        // while the process runs.
        if (auto found = map.find(key); found != map.end()) return found->second;
    }
    auto made = make();
    std::lock_guard lock(flagCache().mutex);
    return map.try_emplace(key, std::move(made)).first->second;
}

// The size is in logical units: 20 by 14 gives 40 by 28 pixels, and painters on the image still
// work in 20 by 14. The fill is needed because a new QImage starts with undefined pixels.
QImage blankFlagCanvas(const QSizeF& size) {
    QImage image((size * kFlagPixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kFlagPixelRatio);
    image.fill(Qt::transparent);
    return image;
}

std::optional<QImage> loadFlag(const std::string& countryCode) {
    // The bundle refuses names that would leave its flags folder.
    const auto path = frameworkBundle()->path(countryCode, "png", "flags");
    if (!path) return std::nullopt;
    // The build packages the flags already cut to their opaque part and small (FlagPicture.h).
    const QImage scaled = flagPicture(QImageReader(QString::fromStdString(path->string())).read());
    if (scaled.isNull()) return std::nullopt;
    // Clipped to the oval inscribed in the flag: the shape every flag of the lists has.
    QImage image = blankFlagCanvas(QSizeF(kFlagPixels) / kFlagPixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), image.deviceIndependentSize());
    QPainterPath oval;
    oval.addEllipse(bounds);
    painter.setClipPath(oval);
    painter.drawImage(bounds, scaled);
    return image;
}

QImage ringedFlag(const QImage& flag) {
    QImage image = flag.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), flag.deviceIndependentSize());
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the half-unit inset keeps the whole ring inside the
    // image: at a width of 20 the path runs from 0.5 to 19.5 and the stroke covers 0 to 20.
    painter.drawEllipse(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

}  // namespace

DoubleFlagPlacement doubleFlagPlacement(const QSizeF& front, const QSizeF& back) {
    // This is the share of the back flag's size by which the front one is shifted. Two 24 by 24
    // flags give a 40 by 40 canvas with the front at (16, 16), so they overlap in an 8 by 8
    // corner.
    constexpr qreal kOverlap = 2.0 / 3.0;
    return DoubleFlagPlacement{
        .size = QSizeF(front.width() + back.width() * kOverlap, front.height() + back.height() * kOverlap),
        .back = QRectF(QPointF(0, 0), front),
        .front = QRectF(QPointF(back.width() * kOverlap, back.height() * kOverlap), back),
    };
}

std::optional<QImage> CountryResolver::flag(const std::string& countryCode) {
    return cachedFlag(flagCache().flags, countryCode, [&]() -> std::optional<QImage> {
        auto image = loadFlag(countryCode);
        if (!image || countryCode == kDoubleVPNCountry) return image;
        return ringedFlag(*image);
    });
}

std::optional<QImage> CountryResolver::doubleFlag(const std::string& frontCode, const std::string& backCode) {
    // The order of the codes is part of the key, so swapping front and back makes a separate
    // image.
    return cachedFlag(flagCache().doubleFlags, CodePair(frontCode, backCode), [&]() -> std::optional<QImage> {
        // These calls take the cache mutex themselves, which works only because cachedFlag has
        // released it before running this function.
        const auto front = flag(frontCode);
        auto back = flag(backCode);
        if (!front || !back) return std::nullopt;
        // With the back brought to the front's size, both rectangles of the placement are equally
        // large. If resizing yields nothing, the back keeps its own size.
        if (auto resized = pantrel::resized(*back, front->deviceIndependentSize())) back = std::move(resized);
        const auto placement =
            doubleFlagPlacement(front->deviceIndependentSize(), back->deviceIndependentSize());
        QImage image = blankFlagCanvas(placement.size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The half-transparent back goes first, so that the opaque front covers it where they
        // overlap.
        painter.setOpacity(0.5);
        painter.drawImage(pantrel::flipped(placement.back, placement.size.height()), *back);
        painter.setOpacity(1.0);
        painter.drawImage(pantrel::flipped(placement.front, placement.size.height()), *front);
        return image;
    });
}

std::optional<QImage> CountryResolver::regionFlag(const std::string& countryCode) {
    return cachedFlag(flagCache().regionFlags, countryCode, [&]() -> std::optional<QImage> {
        auto image = flag(countryCode);
        if (!image) return std::nullopt;
        // The rounding applies to the finished oval flag, ring included, and the result is stored
        // apart from the plain one.
        return pantrel::withCornerRadius(*image, kRegionCornerRadius);
    });
}

}  // namespace facetta
