/*
 * Maps the answer to a WireGuard session start between JSON and its structs, in both directions.
 * The session fields sit in an object under the key "data".
 */
#include "gorvath/WireGuardResponse.h"

namespace gorvath {

WireGuardResponse::Data WireGuardResponse::Data::decode(const platform::json::DecodingContext& c) {
    // The keys must match those in encode, or an encoded value could not be read back.
    return Data{
        .publicKey = c.required<std::string>("publicKey"),
        .endpoint = c.required<std::string>("endpoint"),
        .port = c.required<std::int64_t>("port"),
        .dns = c.requiredArray<std::string>("dns"),
        .address = c.required<std::string>("address"),
    };
}

void WireGuardResponse::Data::encode(platform::json::ObjectEncoder& e) const {
    e.field("publicKey", publicKey).field("endpoint", endpoint).field("port", port).field("dns", dns).field(
        "address", address);
}

WireGuardResponse WireGuardResponse::decode(const platform::json::DecodingContext& c) {
    // The nested object is decoded through Data::decode.
    return WireGuardResponse{.data = c.required<Data>("data")};
}

void WireGuardResponse::encode(platform::json::ObjectEncoder& e) const { e.field("data", data); }

}  // namespace gorvath
