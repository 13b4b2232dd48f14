/*
 * Holds the engine's settings between the code that fills them in and the code that builds an
 * engine from them. Setters take their argument by value and store it unchecked, so a missing
 * required setting shows only when an engine is built. Most getters return references to the
 * members: they live no longer than the context, and a later set changes what they show. Nothing
 * locks, so filling and reading from different threads needs outside ordering.
 */
#pragma once

#include "parlon/NetworkEngineInput.h"

namespace parlon {

// The engine's settings as plain stored values: nothing set, no events, no pinning
// (`NetworkEngine::Context`).
class NetworkEngineContext final : public NetworkEngineInput {
public:
    const std::optional<DomainConfiguration>& domainConfiguration() const override { return domainConfiguration_; }
    void setDomainConfiguration(std::optional<DomainConfiguration> value) override {
        domainConfiguration_ = std::move(value);
    }
    const std::optional<std::string>& userAgent() const override { return userAgent_; }
    void setUserAgent(std::optional<std::string> value) override { userAgent_ = std::move(value); }
    const std::shared_ptr<bedrune::SensitiveStringStorage>& storage() const override { return storage_; }
    void setStorage(std::shared_ptr<bedrune::SensitiveStringStorage> value) override { storage_ = std::move(value); }
    const std::optional<std::string>& udid() const override { return udid_; }
    void setUdid(std::optional<std::string> value) override { udid_ = std::move(value); }
    const std::optional<DeviceMetadata>& metadata() const override { return metadata_; }
    void setMetadata(std::optional<DeviceMetadata> value) override { metadata_ = std::move(value); }
    bool shouldFetchEvents() const override { return shouldFetchEvents_; }
    void setShouldFetchEvents(bool value) override { shouldFetchEvents_ = value; }
    const codrel::PinningMode& pinningMode() const override { return pinningMode_; }
    void setPinningMode(codrel::PinningMode value) override { pinningMode_ = std::move(value); }
    const std::optional<std::vector<std::string>>& timeSources() const override { return timeSources_; }
    void setTimeSources(std::optional<std::vector<std::string>> value) override { timeSources_ = std::move(value); }
    const std::optional<std::chrono::nanoseconds>& timeSourceWait() const override { return timeSourceWait_; }
    void setTimeSourceWait(std::optional<std::chrono::nanoseconds> value) override { timeSourceWait_ = value; }
    const std::shared_ptr<platform::PowerEventSource>& powerEvents() const override { return powerEvents_; }
    void setPowerEvents(std::shared_ptr<platform::PowerEventSource> value) override {
        powerEvents_ = std::move(value);
    }

private:
    std::optional<DomainConfiguration> domainConfiguration_;
    std::optional<std::string> userAgent_;
    // Unset is a null pointer here, not an empty optional; copies of the context share the one
    // storage object.
    std::shared_ptr<bedrune::SensitiveStringStorage> storage_;
    std::optional<std::string> udid_;
    std::optional<DeviceMetadata> metadata_;
    bool shouldFetchEvents_ = false;
    // Not optional, so it needs a starting value for the getter to refer to.
    codrel::PinningMode pinningMode_ = codrel::PinningMode::none();
    // Absent and empty differ: only an absent list stands for the built-in sources.
    std::optional<std::vector<std::string>> timeSources_;
    // Coarser durations convert exactly: setting std::chrono::seconds(2) stores 2,000,000,000 ns.
    std::optional<std::chrono::nanoseconds> timeSourceWait_;
    std::shared_ptr<platform::PowerEventSource> powerEvents_;
};

}  // namespace parlon
