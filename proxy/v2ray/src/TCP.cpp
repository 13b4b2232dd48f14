/*
 * Reads and writes the TCP transport settings, a single header object that may describe an HTTP
 * request and an HTTP response. The header's type is required while the two descriptions are
 * optional, and both of them carry their header fields as HTTPHeaders.
 */
#include "sorvex/TCP.h"

namespace sorvex::V2RaySettings {

TCP::Header::Request TCP::Header::Request::decode(const platform::json::DecodingContext& c) {
    // The path is a list, and it is written as [] when empty so that the required key is still
    // there on reading.
    return Request{
        .version = c.required<std::string>("version"),
        .method = c.required<std::string>("method"),
        .path = c.requiredArray<std::string>("path"),
        .headers = c.required<HTTPHeaders>("headers"),
    };
}

void TCP::Header::Request::encode(platform::json::ObjectEncoder& e) const {
    e.field("version", version).field("method", method).field("path", path).field("headers", headers);
}

TCP::Header::Response TCP::Header::Response::decode(const platform::json::DecodingContext& c) {
    // The status is text, as in "200", and reason is the only key that may be missing.
    return Response{
        .version = c.required<std::string>("version"),
        .status = c.required<std::string>("status"),
        .reason = c.optional<std::string>("reason"),
        .headers = c.required<HTTPHeaders>("headers"),
    };
}

void TCP::Header::Response::encode(platform::json::ObjectEncoder& e) const {
    e.field("version", version).field("status", status).field("reason", reason).field("headers", headers);
}

TCP::Header TCP::Header::decode(const platform::json::DecodingContext& c) {
    return Header{
        .type = c.required("type", decodeEnumeration<HeaderType>),
        .request = c.optional<Request>("request"),
        .response = c.optional<Response>("response"),
    };
}

void TCP::Header::encode(platform::json::ObjectEncoder& e) const {
    // With no request or response set, only the type is written, so a default TCP value gives a
    // header holding just "none".
    e.field("type", encoded(type)).field("request", request).field("response", response);
}

TCP TCP::decode(const platform::json::DecodingContext& c) {
    return TCP{.header = c.required<Header>("header")};
}

void TCP::encode(platform::json::ObjectEncoder& e) const { e.field("header", header); }

}  // namespace sorvex::V2RaySettings
