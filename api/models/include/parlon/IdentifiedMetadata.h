#pragma once

#include <string>
#include <string_view>

#include "codrel/CodableMetadata.h"
#include "parlon/DeviceMetadata.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The shorter device description of the authorization routes: five facts of the device
// metadata and the device identifier, fixed once made.
class IdentifiedMetadata : public codrel::CodableMetadata<IdentifiedMetadata> {
public:
    static constexpr std::string_view kTypeName = "IdentifiedMetadata";

    // Six empty texts; what a failed decode leaves behind.
    IdentifiedMetadata() = default;
    IdentifiedMetadata(const DeviceMetadata& deviceMetadata, std::string udid);

    const std::string& appVersion() const { return appVersion_; }
    const std::string& platform() const { return platform_; }
    const std::string& platformVersion() const { return platformVersion_; }
    const std::string& timeZone() const { return timeZone_; }
    const std::string& deviceName() const { return deviceName_; }
    const std::string& udid() const { return udid_; }

    static IdentifiedMetadata decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;

private:
    std::string appVersion_;
    std::string platform_;
    std::string platformVersion_;
    std::string timeZone_;
    std::string deviceName_;
    std::string udid_;
};

}  // namespace parlon
