#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "facetta/Palette.h"
#include "testbed_desktop/GallerySheet.h"

namespace controls_gallery {

// Each group of controls adds its pictures to the controls' sheet, labelled with the suffix
// (" dark" and the like), in the colour scheme set at the time.
void addViews(testbed_desktop::GallerySheet& sheet, const QString& suffix);
void addCells(testbed_desktop::GallerySheet& sheet, const QString& suffix);
void addButtons(testbed_desktop::GallerySheet& sheet, const QString& suffix);

// The widget as it shows, at twice its size, over a background (the interface's blue unless told).
QImage picture(QWidget& widget, const QColor& background = facetta::Palette::regularBlockColor());

// " rtl" for right to left, nothing otherwise.
QString directionSuffix(Qt::LayoutDirection direction);

}  // namespace controls_gallery
