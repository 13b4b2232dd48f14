#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/Outbound.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The core's direct protocol; its settings may redirect every connection to one address.
class FreedomOutbound final : public Outbound {
public:
    enum class DomainStrategy { asIs, useIP };

    struct Settings {
        std::optional<DomainStrategy> domainStrategy{};
        std::string redirect{};
        std::optional<std::int64_t> userLevel{};

        static Settings decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // A new "freedom" outbound with a new random tag and multiplexing off.
    static std::shared_ptr<FreedomOutbound> create(Settings settings);
    // "settings" first, then the base keys of the same object.
    static std::shared_ptr<FreedomOutbound> decode(const platform::json::DecodingContext& c);

    FreedomOutbound(Passkey key, Settings settings);
    FreedomOutbound(Passkey key, Settings settings, const platform::json::DecodingContext& c);

    const Settings& settings() const { return settings_; }
    void setSettings(Settings settings) { settings_ = std::move(settings); }

    void encode(platform::json::ObjectEncoder& e) const override;

private:
    Settings settings_{};
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::FreedomOutbound::DomainStrategy> {
    using DomainStrategy = FreedomOutbound::DomainStrategy;
    static constexpr std::string_view kTypeName = "DomainStrategy";
    static constexpr std::array kCases{Case{DomainStrategy::asIs, "AsIs"},
                                       Case{DomainStrategy::useIP, "UseIP"}};
};
