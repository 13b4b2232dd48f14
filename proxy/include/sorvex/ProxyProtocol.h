#pragma once

#include <array>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace sorvex {

// The proxy protocols the module starts; "sws" is also the backend's name for it.
enum class ProxyProtocol { shadowsocks };

constexpr std::string_view rawValue(ProxyProtocol protocol) {
    switch (protocol) {
        case ProxyProtocol::shadowsocks:
            return "sws";
    }
    return {};
}

}  // namespace sorvex

template <>
struct platform::RawValues<sorvex::ProxyProtocol> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "ProxyProtocol";
    static constexpr std::array allCases{sorvex::ProxyProtocol::shadowsocks};
};
