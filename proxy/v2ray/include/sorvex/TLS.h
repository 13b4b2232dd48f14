#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The TLS settings of a stream ("tlsSettings"). An absent optional member writes nothing, so that
// the core's own default applies.
struct TLS {
    // One certificate for the core: files, or the same material inline, one line per element.
    // All four members are always written, empty ones included.
    struct Certificate {
        enum class Usage { encipherment, verify, issue };

        Usage usage = Usage::encipherment;
        std::string certificateFile{};
        std::vector<std::string> certificate{};
        std::string keyFile{};
        std::vector<std::string> key{};

        static Certificate decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    std::string serverName{};
    std::optional<bool> allowInsecure{};
    std::optional<std::vector<std::string>> alpn{};
    std::optional<std::vector<Certificate>> certificates{};
    std::optional<bool> disableSystemRoot{};

    static TLS decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::TLS::Certificate::Usage> {
    using Usage = TLS::Certificate::Usage;
    static constexpr std::string_view kTypeName = "Usage";
    static constexpr std::array kCases{Case{Usage::encipherment, "encipherment"},
                                       Case{Usage::verify, "verify"}, Case{Usage::issue, "issue"}};
};
