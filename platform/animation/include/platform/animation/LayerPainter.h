#pragma once

#include <QPainter>

#include "platform/animation/Layer.h"

namespace platform {

// Paints a layer tree as it presents at `time` into a host `hostHeight` tall: flipped once at the
// root (layers are y-up); z order, then insertion; hidden layers skipped; opacity multiplies
// down. Each layer: shadow beneath, background, gradient, contents (upright, centred at their
// own size), fill, stroke (from strokeStart to strokeEnd of the path's length), then sublayers,
// clipped by the mask's presentation path. A replicator paints its copies.
void paintLayerTree(QPainter& painter, const Layer& root, double time, double hostHeight);

}  // namespace platform
