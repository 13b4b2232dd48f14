#include "facetta/CountryResolver.h"

#include <QImageReader>
#include <QPainter>
#include <map>
#include <mutex>
#include <utility>

#include "facetta/FrameworkBundle.h"
#include "pantrel/ImageOperations.h"

namespace facetta {
namespace {

constexpr QSize kFlagPixels(60, 45);
constexpr qreal kPixelRatio = 2;

struct Cache {
    std::mutex mutex;
    std::map<std::string, std::optional<QImage>> flags;
    std::map<std::string, std::optional<QImage>> regionFlags;
    std::map<std::pair<std::string, std::string>, std::optional<QImage>> doubleFlags;
};

Cache& cache() {
    static auto* instance = new Cache;
    return *instance;
}

std::optional<QImage> load(const std::string& countryCode) {
    const auto file = frameworkBundle()->path(countryCode, "png", "flags");
    if (!file) return std::nullopt;
    QImageReader reader(QString::fromStdString(file->string()));
    reader.setScaledSize(kFlagPixels);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image.setDevicePixelRatio(kPixelRatio);
    return image;
}

// The back flag at the bottom left, faded, under the front flag at the top right.
QImage compose(const QImage& front, const QImage& back) {
    const int width = front.width() + 2 * front.width() / 3;
    const int height = front.height() + 2 * front.height() / 3;
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setOpacity(0.5);
        painter.drawImage(QRect(0, height - back.height(), back.width(), back.height()), back);
        painter.setOpacity(1);
        painter.drawImage(QRect(width - front.width(), 0, front.width(), front.height()), front);
    }
    canvas.setDevicePixelRatio(front.devicePixelRatio());
    return canvas;
}

}  // namespace

std::optional<QImage> CountryResolver::flag(const std::string& countryCode) {
    auto& shared = cache();
    {
        std::lock_guard lock(shared.mutex);
        if (const auto found = shared.flags.find(countryCode); found != shared.flags.end())
            return found->second;
    }
    auto image = load(countryCode);
    std::lock_guard lock(shared.mutex);
    return shared.flags.try_emplace(countryCode, std::move(image)).first->second;
}

std::optional<QImage> CountryResolver::regionFlag(const std::string& countryCode) {
    auto& shared = cache();
    {
        std::lock_guard lock(shared.mutex);
        if (const auto found = shared.regionFlags.find(countryCode); found != shared.regionFlags.end()) {
            return found->second;
        }
    }
    auto plain = flag(countryCode);
    std::optional<QImage> rounded;
    if (plain) rounded = pantrel::withCornerRadius(*plain, 2);
    std::lock_guard lock(shared.mutex);
    return shared.regionFlags.try_emplace(countryCode, std::move(rounded)).first->second;
}

std::optional<QImage> CountryResolver::doubleFlag(const std::string& frontCode, const std::string& backCode) {
    auto& shared = cache();
    const auto key = std::pair(frontCode, backCode);
    {
        std::lock_guard lock(shared.mutex);
        if (const auto found = shared.doubleFlags.find(key); found != shared.doubleFlags.end())
            return found->second;
    }
    const auto front = flag(frontCode);
    const auto back = flag(backCode);
    std::optional<QImage> composed;
    if (front && back) composed = compose(*front, *back);
    std::lock_guard lock(shared.mutex);
    return shared.doubleFlags.try_emplace(key, std::move(composed)).first->second;
}

}  // namespace facetta
