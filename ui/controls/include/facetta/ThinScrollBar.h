#pragma once

#include <QColor>

class QAbstractScrollArea;

namespace facetta {

// The interface's own vertical scroll bar over a coloured ground: a slim rounded thumb on a track
// of the ground's colour, without the style's arrows, so that no near-white stock bar stands
// beside the interface's blues. It shows only while the content overflows.
struct ThinScrollBarColors {
    QColor track;
    QColor thumb;
};

inline constexpr int kThinScrollBarWidth = 8;

// The area's vertical bar becomes the thin one; the area shows it as needed.
void useThinScrollBar(QAbstractScrollArea& area, const ThinScrollBarColors& colors);

}  // namespace facetta
