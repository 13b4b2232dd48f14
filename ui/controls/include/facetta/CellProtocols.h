#pragma once

#include "platform/desktop/Appearance.h"

namespace facetta {

// Something a control tells when the pointer rests over it (a cell, a star, a row).
class Hoverable {
public:
    virtual ~Hoverable() = default;
    virtual bool isHovered() const = 0;
    virtual void setHovered(bool hovered) = 0;
};

// A cell that sets itself up again when the interface turns light or dark.
class AppearenceConfigurable {
public:
    virtual ~AppearenceConfigurable() = default;
    virtual void configure(platform::ColorScheme appearance) = 0;
};

}  // namespace facetta
