#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bedrune/SensitiveStringStorage.h"
#include "codrel/PinningMode.h"
#include "parlon/DeviceMetadata.h"
#include "parlon/DomainConfiguration.h"
#include "platform/power/PowerEventSource.h"

namespace parlon {

// The settings the network engine is built from. The domains, the storage, the device
// identifier and the metadata are required; building an engine without one of them is a
// programming error.
class NetworkEngineInput {
public:
    virtual ~NetworkEngineInput() = default;

    virtual const std::optional<DomainConfiguration>& domainConfiguration() const = 0;
    virtual void setDomainConfiguration(std::optional<DomainConfiguration> value) = 0;
    virtual const std::optional<std::string>& userAgent() const = 0;
    virtual void setUserAgent(std::optional<std::string> value) = 0;
    // Where the tokens live: in the program the Secret Service.
    virtual const std::shared_ptr<bedrune::SensitiveStringStorage>& storage() const = 0;
    virtual void setStorage(std::shared_ptr<bedrune::SensitiveStringStorage> value) = 0;
    // The device identifier sent with authorization requests.
    virtual const std::optional<std::string>& udid() const = 0;
    virtual void setUdid(std::optional<std::string> value) = 0;
    virtual const std::optional<DeviceMetadata>& metadata() const = 0;
    virtual void setMetadata(std::optional<DeviceMetadata> value) = 0;
    // Whether the engine polls the backend's events.
    virtual bool shouldFetchEvents() const = 0;
    virtual void setShouldFetchEvents(bool value) = 0;
    virtual const codrel::PinningMode& pinningMode() const = 0;
    virtual void setPinningMode(codrel::PinningMode value) = 0;

    // The trusted time's sources (absent: the ones built in) and each one's wait (absent: 5 s).
    virtual const std::optional<std::vector<std::string>>& timeSources() const = 0;
    virtual void setTimeSources(std::optional<std::vector<std::string>> value) = 0;
    virtual const std::optional<std::chrono::nanoseconds>& timeSourceWait() const = 0;
    virtual void setTimeSourceWait(std::optional<std::chrono::nanoseconds> value) = 0;
    // Where wakes from sleep come from (absent: the process's shared source).
    virtual const std::shared_ptr<platform::PowerEventSource>& powerEvents() const = 0;
    virtual void setPowerEvents(std::shared_ptr<platform::PowerEventSource> value) = 0;
};

}  // namespace parlon
