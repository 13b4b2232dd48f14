#include "facetta_testing/GalleryPictures.h"

#include <QWidget>

#include "pantrel/FontService.h"

namespace facetta_testing {

QImage pictureAt2x(QWidget& widget, const QColor& ground) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(ground);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void useInterfaceFont() { pantrel::FontService::setup(pantrel::FontService::Family::primary(), "Lato"); }

}  // namespace facetta_testing
