#pragma once

#include <string>

namespace tessary {

// What the analytics clients know of this device. Its identifier is DeviceInfo::deviceID(), so
// the backend and the analytics clients see one identifier.
class AnalyticsDataStorage {
public:
    static AnalyticsDataStorage& shared();

    std::string deviceIdentifier() const;

private:
    AnalyticsDataStorage() = default;
};

}  // namespace tessary
