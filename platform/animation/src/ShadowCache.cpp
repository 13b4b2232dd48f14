/*
 * Keeps recently made shadow images, most recently used first, so that painting an unchanged
 * drawing skips making its shadow. A lookup walks the list comparing whole keys; a hit moves to
 * the front, and a miss makes the image, then drops entries from the back until it fits.
 */
#include "platform/animation/ShadowCache.h"

#include <tuple>

namespace platform {

bool LayerDrawing::operator==(const LayerDrawing& other) const {
    const auto fields = [](const LayerDrawing& d) {
        return std::tie(d.bounds, d.cornerRadius, d.backgroundColor, d.colors, d.locations, d.startPoint,
                        d.endPoint, d.path, d.fillColor, d.strokeColor, d.lineWidth, d.strokeStart,
                        d.strokeEnd, d.lineCap);
    };
    // Contents compare by identity, not by pixels: equal pictures in separate images count as
    // different.
    return contents.cacheKey() == other.contents.cacheKey() && fields(*this) == fields(other);
}

ShadowCache::ShadowCache(qsizetype budgetBytes) : budget_(budgetBytes) {}

ShadowCache& ShadowCache::shared() {
    constexpr qsizetype kBudget = 4 * 1024 * 1024;
    // One cache per thread, so the list needs no lock.
    thread_local ShadowCache cache(kBudget);
    return cache;
}

QImage ShadowCache::image(const ShadowKey& key, const std::function<QImage()>& make, Use use) {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->key == key) {
            entries_.splice(entries_.begin(), entries_, entry);
            return entry->image;
        }
    }
    QImage made = make();
    ++made_;
    const qsizetype size = made.sizeInBytes();
    // Returning here also keeps an oversized image from emptying the list without ever fitting.
    if (use == Use::passing || size > budget_) return made;
    while (!entries_.empty() && bytes_ + size > budget_) {
        bytes_ -= entries_.back().image.sizeInBytes();
        entries_.pop_back();
    }
    entries_.push_front({key, made});
    bytes_ += size;
    return made;
}

}  // namespace platform
