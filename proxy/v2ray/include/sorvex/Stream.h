/*
 * Describes how one connection's traffic is carried: a network, a security choice, and an optional
 * settings block for TLS, each transport and the socket. The two enumerations reach JSON through
 * the case tables below the struct, which the templates of V2RayEnumeration.h search in both
 * directions. A default Stream is plain tcp without security and with no settings block.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/DomainSocket.h"
#include "sorvex/HTTP.h"
#include "sorvex/KCP.h"
#include "sorvex/QUIC.h"
#include "sorvex/SocketOptions.h"
#include "sorvex/TCP.h"
#include "sorvex/TLS.h"
#include "sorvex/V2RayEnumeration.h"
#include "sorvex/WebSocket.h"

namespace sorvex::V2RaySettings {

// How the core carries one inbound's or outbound's traffic ("streamSettings"). The members are
// independent: whatever is present is written, whether or not it matches `network` and
// `security`; which of them takes effect is the core's affair.
struct Stream {
    // The enumerator names need not match the settings members: domainsocket goes with dsSettings.
    // The JSON text of each comes from the table below, not from these names.
    enum class Network { tcp, kcp, ws, http, domainsocket, quic };
    enum class Security { none, tls };

    Network network = Network::tcp;
    Security security = Security::none;
    std::optional<TLS> tlsSettings{};
    std::optional<TCP> tcpSettings{};
    std::optional<KCP> kcpSettings{};
    std::optional<WebSocket> wsSettings{};
    std::optional<HTTP> httpSettings{};
    std::optional<DomainSocket> dsSettings{};
    std::optional<QUIC> quicSettings{};
    std::optional<SocketOptions> sockopt{};

    static Stream decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

// The specialisation has to be visible before the enumeration is first tested against
// TabledEnumeration, since the primary CaseTable is only declared. A new network needs a row at
// the same position as its enumerator: quic is 5 and stands at index 5. The order check sees only
// the rows present, so a last case left out would still compile, and rawValue would give an empty
// text for it.
template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Stream::Network> {
    using Network = Stream::Network;
    static constexpr std::string_view kTypeName = "Network";
    static constexpr std::array kCases{Case{Network::tcp, "tcp"},
                                       Case{Network::kcp, "kcp"},
                                       Case{Network::ws, "ws"},
                                       Case{Network::http, "http"},
                                       Case{Network::domainsocket, "domainsocket"},
                                       Case{Network::quic, "quic"}};
};

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Stream::Security> {
    using Security = Stream::Security;
    static constexpr std::string_view kTypeName = "Security";
    // An absent "security" and the text "none" are different things to decodeEnumeration, which
    // accepts only a string listed here.
    static constexpr std::array kCases{Case{Security::none, "none"}, Case{Security::tls, "tls"}};
};
