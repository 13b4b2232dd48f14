#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tessary/CaseIterable.h"

namespace tessary {

enum class ProxyStatus { running, stopped, enabling, disabling };

inline constexpr std::array<ProxyStatus, 4> kProxyStatusAllCases = {
    ProxyStatus::running, ProxyStatus::stopped, ProxyStatus::enabling, ProxyStatus::disabling};

constexpr std::string_view rawValue(ProxyStatus status) {
    switch (status) {
        case ProxyStatus::running:
            return "running";
        case ProxyStatus::stopped:
            return "stopped";
        case ProxyStatus::enabling:
            return "enabling";
        case ProxyStatus::disabling:
            return "disabling";
    }
    return {};
}

template <>
inline constexpr std::span<const ProxyStatus> kAllCases<ProxyStatus> = kProxyStatusAllCases;

inline std::string description(ProxyStatus status) { return std::string(rawValue(status)); }

}  // namespace tessary
