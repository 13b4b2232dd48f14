/*
 * Models the TCP transport as a single header object, which may carry a sample HTTP request and
 * response. The types nest as the JSON objects do, each with its own decode and encode. The
 * header's type reaches JSON through the case table at the end.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/HTTPHeaders.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The TCP transport ("tcpSettings"): a header disguise, optionally as an HTTP exchange.
struct TCP {
    // Type, request and response are independent members: nothing in the struct stops a header of
    // type none from holding a request.
    struct Header {
        enum class HeaderType { none, http };

        struct Request {
            std::string version{};
            std::string method{};
            std::vector<std::string> path{};
            HTTPHeaders headers{};

            static Request decode(const platform::json::DecodingContext& c);
            void encode(platform::json::ObjectEncoder& e) const;
        };

        // The status is text like the version, so a code such as 200 is held as "200". Only the
        // reason may be absent.
        struct Response {
            std::string version{};
            std::string status{};
            std::optional<std::string> reason{};
            HTTPHeaders headers{};

            static Response decode(const platform::json::DecodingContext& c);
            void encode(platform::json::ObjectEncoder& e) const;
        };

        HeaderType type = HeaderType::none;
        std::optional<Request> request{};
        std::optional<Response> response{};

        static Header decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // Not optional: a default TCP still has a header, of type none with no request or response.
    Header header{};

    static TCP decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

// Both texts are matched exactly, so "HTTP" names no case and fails the read with dataCorrupted.
template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::TCP::Header::HeaderType> {
    using HeaderType = TCP::Header::HeaderType;
    static constexpr std::string_view kTypeName = "HeaderType";
    static constexpr std::array kCases{Case{HeaderType::none, "none"}, Case{HeaderType::http, "http"}};
};
