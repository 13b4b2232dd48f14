#pragma once

#include "partola/VPNPreferences.h"

namespace partola {

// How a back-end connects.
class VPNCustomizable {
public:
    virtual ~VPNCustomizable() = default;

    virtual VPNPreferences preferences() const = 0;
    virtual void setPreferences(VPNPreferences preferences) = 0;
};

}  // namespace partola
