#pragma once

namespace skyvet {

// Hears that the joined Wi-Fi network changed.
class SkyvetListener {
public:
    virtual ~SkyvetListener() = default;
    virtual void connectionDidChange() = 0;
};

}  // namespace skyvet
