#pragma once

#include <QString>

#include "testbed_desktop/GallerySheet.h"

namespace controls_gallery {

// Each group of controls adds its pictures to the controls' sheet, labelled with the suffix
// (" dark" and the like).
void addViews(testbed_desktop::GallerySheet& sheet, const QString& suffix);

}  // namespace controls_gallery
