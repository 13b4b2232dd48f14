/*
 * Provides one process-wide storage object, built on first use, that asks DeviceInfo for the
 * device identifier.
 */
#include "tessary/AnalyticsDataStorage.h"

#include "tessary/DeviceInfo.h"

namespace tessary {

AnalyticsDataStorage& AnalyticsDataStorage::shared() {
    static AnalyticsDataStorage storage;
    return storage;
}

std::string AnalyticsDataStorage::deviceIdentifier() const { return DeviceInfo::deviceID(); }

}  // namespace tessary
