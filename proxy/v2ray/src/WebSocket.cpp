/*
 * Maps a WebSocket path, which is required and written even when empty, and optional HTTP headers
 * to and from JSON.
 */
#include "sorvex/WebSocket.h"

namespace sorvex::V2RaySettings {

WebSocket WebSocket::decode(const platform::json::DecodingContext& c) {
    return WebSocket{
        .path = c.required<std::string>("path"),
        .headers = c.optional<HTTPHeaders>("headers"),
    };
}

void WebSocket::encode(platform::json::ObjectEncoder& e) const {
    e.field("path", path).field("headers", headers);
}

}  // namespace sorvex::V2RaySettings
