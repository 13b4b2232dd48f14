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

// HTTP header lines under which the core disguises a connection. The keys are the header names,
// written and read in the order of `CodingKeys`, not in the order of the fields. "Pragma" is one
// text and always written; every other header is a list, written only when present.
struct HTTPHeaders {
    enum class CodingKeys {
        host,
        userAgent,
        acceptEncoding,
        contentType,
        transferEncoding,
        connection,
        pragma
    };

    std::optional<std::vector<std::string>> contentType{};
    std::optional<std::vector<std::string>> transferEncoding{};
    std::optional<std::vector<std::string>> host{};
    std::optional<std::vector<std::string>> userAgent{};
    std::optional<std::vector<std::string>> acceptEncoding{};
    std::optional<std::vector<std::string>> connection{};
    std::string pragma{};

    static HTTPHeaders decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::HTTPHeaders::CodingKeys> {
    using Key = HTTPHeaders::CodingKeys;
    static constexpr std::string_view kTypeName = "CodingKeys";
    static constexpr std::array kCases{Case{Key::host, "Host"},
                                       Case{Key::userAgent, "User-Agent"},
                                       Case{Key::acceptEncoding, "Accept-Encoding"},
                                       Case{Key::contentType, "Content-Type"},
                                       Case{Key::transferEncoding, "Transfer-Encoding"},
                                       Case{Key::connection, "Connection"},
                                       Case{Key::pragma, "Pragma"}};
};
