#pragma once

#include <optional>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/DomainSocket.h"
#include "sorvex/HTTP.h"
#include "sorvex/KCP.h"
#include "sorvex/QUIC.h"
#include "sorvex/TCP.h"
#include "sorvex/WebSocket.h"

namespace sorvex::V2RaySettings {

// The document-wide transport settings ("transport"): a stream's per-network settings, without
// the network choice, TLS and socket options.
struct Transport {
    std::optional<TCP> tcpSettings{};
    std::optional<KCP> kcpSettings{};
    std::optional<WebSocket> wsSettings{};
    std::optional<HTTP> httpSettings{};
    std::optional<DomainSocket> dsSettings{};
    std::optional<QUIC> quicSettings{};

    static Transport decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings
