/*
 * Reads and writes TLS settings together with their list of certificates. Only the server name is
 * required at the top level, while a certificate must have all five of its keys.
 */
#include "sorvex/TLS.h"

namespace sorvex::V2RaySettings {

TLS::Certificate TLS::Certificate::decode(const platform::json::DecodingContext& c) {
    // File paths and inline lines are both required, so a certificate given by files still carries
    // empty arrays for certificate and key.
    return Certificate{
        .usage = c.required("usage", decodeEnumeration<Usage>),
        .certificateFile = c.required<std::string>("certificateFile"),
        .certificate = c.requiredArray<std::string>("certificate"),
        .keyFile = c.required<std::string>("keyFile"),
        .key = c.requiredArray<std::string>("key"),
    };
}

void TLS::Certificate::encode(platform::json::ObjectEncoder& e) const {
    e.field("usage", encoded(usage))
        .field("certificateFile", certificateFile)
        .field("certificate", certificate)
        .field("keyFile", keyFile)
        .field("key", key);
}

TLS TLS::decode(const platform::json::DecodingContext& c) {
    return TLS{
        .serverName = c.required<std::string>("serverName"),
        .allowInsecure = c.optional<bool>("allowInsecure"),
        .alpn = c.optionalArray<std::string>("alpn"),
        .certificates = c.optionalArray<Certificate>("certificates"),
        .disableSystemRoot = c.optional<bool>("disableSystemRoot"),
    };
}

void TLS::encode(platform::json::ObjectEncoder& e) const {
    // Unset and empty differ: unset certificates leave the key out, but an empty list is written
    // as []. Likewise allowInsecure is written when it is false and left out when unset.
    e.field("serverName", serverName)
        .field("allowInsecure", allowInsecure)
        .field("alpn", alpn)
        .field("certificates", certificates)
        .field("disableSystemRoot", disableSystemRoot);
}

}  // namespace sorvex::V2RaySettings
