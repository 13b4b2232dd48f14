/*
 * Renders widgets into double-density images and sets the interface font for a scope.
 */
#include "facetta_testing/GalleryPictures.h"

#include <QWidget>

#include "pantrel/FontService.h"
#include "platform/defaults/UserDefaults.h"

namespace facetta_testing {
namespace {

const std::string& primaryKey() {
    static const std::string key = pantrel::FontService::Family::primary().key();
    return key;
}

}  // namespace

QImage pictureAt2x(QWidget& widget, const QColor& ground) {
    // Twice the size in pixels, still painted in widget coordinates: a 100 by 40 widget fills 200
    // by 80 pixels.
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(ground);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// The stored value is read in the initialiser, before setup overwrites it.
ScopedInterfaceFont::ScopedInterfaceFont()
    : saved_(platform::UserDefaults::standard()->stringForKey(primaryKey())) {
    pantrel::FontService::setup(pantrel::FontService::Family::primary(), "Lato");
}

ScopedInterfaceFont::~ScopedInterfaceFont() {
    // Without an earlier value the key is removed, so it reads as unset again.
    if (saved_) {
        pantrel::FontService::setup(pantrel::FontService::Family::primary(), *saved_);
    } else {
        (void)platform::UserDefaults::standard()->removeObject(primaryKey());
    }
}

}  // namespace facetta_testing
