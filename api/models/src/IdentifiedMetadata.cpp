/*
 * Joins five facts copied from a DeviceMetadata with a udid supplied by the caller, and converts
 * the result to and from JSON. Encoding and decoding share the same six keys, so a written record
 * can be read back.
 */
#include "parlon/IdentifiedMetadata.h"

#include <utility>

namespace parlon {

// The udid is a separate argument and is not derived from anything in deviceMetadata.
IdentifiedMetadata::IdentifiedMetadata(const DeviceMetadata& deviceMetadata, std::string udid)
    : appVersion_(deviceMetadata.appVersion),
      platform_(deviceMetadata.platform),
      platformVersion_(deviceMetadata.platformVersion),
      timeZone_(deviceMetadata.timeZone),
      deviceName_(deviceMetadata.deviceName),
      udid_(std::move(udid)) {}

IdentifiedMetadata IdentifiedMetadata::decode(const platform::json::DecodingContext& c) {
    // Members are filled one by one on a default object; a failed read is recorded in the context,
    // not signalled by the returned value.
    IdentifiedMetadata metadata;
    metadata.appVersion_ = c.required<std::string>("appVersion");
    metadata.platform_ = c.required<std::string>("platform");
    metadata.platformVersion_ = c.required<std::string>("platformVersion");
    metadata.timeZone_ = c.required<std::string>("timeZone");
    metadata.deviceName_ = c.required<std::string>("deviceName");
    metadata.udid_ = c.required<std::string>("udid");
    return metadata;
}

void IdentifiedMetadata::encode(platform::json::ObjectEncoder& e) const {
    e.field("appVersion", appVersion_)
        .field("platform", platform_)
        .field("platformVersion", platformVersion_)
        .field("timeZone", timeZone_)
        .field("deviceName", deviceName_)
        .field("udid", udid_);
}

}  // namespace parlon
