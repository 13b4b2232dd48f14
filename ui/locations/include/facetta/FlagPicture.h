#pragma once

#include <QImage>
#include <QSize>

namespace facetta {

// The lists' flags are this many pixels (at pixel ratio 2).
inline constexpr QSize kFlagPixels(60, 45);

// The flag a packaged picture holds: its opaque part (the packaged pictures sit inside a
// transparent margin with rounded corners, and the ring the lists draw along the inscribed oval
// must run on the flag's rim), scaled to kFlagPixels. Null when nothing is opaque.
// A picture already of that size and without a margin comes back as it is, so the build can
// prepare the pictures once and the program read them small.
QImage flagPicture(QImage packaged);

}  // namespace facetta
