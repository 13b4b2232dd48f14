/*
 * Builds the device description from ten texts, from a JSON dictionary or from a decoding context,
 * and writes it back as an object. The dictionary route goes through bedrune::fromJSON and drops
 * the reason for a failure, while decode leaves the fault with its context. Decode and encode
 * share one set of keys, so a key changed in one must change in the other.
 */
#include "parlon/DeviceMetadata.h"

#include <utility>

namespace parlon {

// All ten parameters are strings, so the compiler does not catch two arguments given in the wrong
// order.
DeviceMetadata::DeviceMetadata(std::string appVersion, std::string platform, std::string platformVersion,
                               std::string timeZone, std::string deviceName, std::string deviceId,
                               std::string osName, std::string osVersion, std::string deviceManufacturer,
                               std::string deviceModel)
    : appVersion(std::move(appVersion)),
      platform(std::move(platform)),
      platformVersion(std::move(platformVersion)),
      timeZone(std::move(timeZone)),
      deviceName(std::move(deviceName)),
      deviceId(std::move(deviceId)),
      osName(std::move(osName)),
      osVersion(std::move(osVersion)),
      deviceManufacturer(std::move(deviceManufacturer)),
      deviceModel(std::move(deviceModel)) {}

std::optional<DeviceMetadata> DeviceMetadata::init(const bedrune::JSONDictionary& json) {
    std::optional<DeviceMetadata> metadata;
    // The callback writes to a local by reference, so it has to run before this function returns;
    // on a failed result the optional stays empty.
    bedrune::fromJSON<DeviceMetadata>(json, [&metadata](bedrune::DecodeResult<DeviceMetadata> result) {
        if (result) metadata = std::move(*result);
    });
    return metadata;
}

DeviceMetadata DeviceMetadata::decode(const platform::json::DecodingContext& c) {
    // One statement per key, so that the fault reported is the first key's.
    DeviceMetadata metadata;
    metadata.appVersion = c.required<std::string>("appVersion");
    metadata.platform = c.required<std::string>("platform");
    metadata.platformVersion = c.required<std::string>("platformVersion");
    metadata.timeZone = c.required<std::string>("timeZone");
    metadata.deviceName = c.required<std::string>("deviceName");
    // From here on the keys are in snake case, unlike the five above and the member names.
    metadata.deviceId = c.required<std::string>("device_id");
    metadata.osName = c.required<std::string>("os_name");
    metadata.osVersion = c.required<std::string>("os_version");
    metadata.deviceManufacturer = c.required<std::string>("device_manufacturer");
    metadata.deviceModel = c.required<std::string>("device_model");
    return metadata;
}

void DeviceMetadata::encode(platform::json::ObjectEncoder& e) const {
    e.field("appVersion", appVersion)
        .field("platform", platform)
        .field("platformVersion", platformVersion)
        .field("timeZone", timeZone)
        .field("deviceName", deviceName)
        .field("device_id", deviceId)
        .field("os_name", osName)
        .field("os_version", osVersion)
        .field("device_manufacturer", deviceManufacturer)
        .field("device_model", deviceModel);
}

}  // namespace parlon
