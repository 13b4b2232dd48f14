/*
 * Provides the part common to inbounds: their shared keys, with the sniffing and allocation
 * objects nested in them. A new inbound gets its port and protocol from the caller and a random
 * tag, while one read from a document takes every value from there. Both factories pass a Passkey
 * to the constructors, and a derived class passes its own on to the base.
 */
#include "sorvex/Inbound.h"

#include "bedrune/UUIDString.h"

namespace sorvex::V2RaySettings {

// Both keys are required, even when sniffing is disabled. The list is read element by element
// through the case table, so one unknown destination fails the whole read.
Inbound::Sniffing Inbound::Sniffing::decode(const platform::json::DecodingContext& c) {
    return Sniffing{
        .enabled = c.required<bool>("enabled"),
        .destOverride = c.requiredArray("destOverride", decodeEnumeration<DestinationOverrride>),
    };
}

void Inbound::Sniffing::encode(platform::json::ObjectEncoder& e) const {
    e.field("enabled", enabled).field("destOverride", encoded(destOverride));
}

Inbound::Allocate Inbound::Allocate::decode(const platform::json::DecodingContext& c) {
    // One statement per member: the first faulty member is the one reported.
    const Strategy strategy = c.required("strategy", decodeEnumeration<Strategy>);
    const auto refresh = c.required<std::int64_t>("refresh");
    const auto concurrency = c.required<std::int64_t>("concurrency");
    // Arguments in parentheses have no fixed evaluation order, unlike the braced initialisers in
    // Sniffing, so the reads could not simply be moved into this call.
    return Allocate(strategy, refresh, concurrency);
}

void Inbound::Allocate::encode(platform::json::ObjectEncoder& e) const {
    e.field("strategy", encoded(strategy_)).field("refresh", refresh).field("concurrency", concurrency);
}

// Yields a plain base object, which has no protocol settings to write.
std::shared_ptr<Inbound> Inbound::create(std::string port, ProtocolType protocol) {
    return std::make_shared<Inbound>(Passkey{}, std::move(port), protocol);
}

// Reads only the shared keys and ignores "settings". The port must be JSON text: "1080" reads,
// while the number 1080 is a type mismatch.
std::shared_ptr<Inbound> Inbound::decode(const platform::json::DecodingContext& c) {
    return std::make_shared<Inbound>(Passkey{}, c);
}

// The tag is drawn anew on each construction, so two inbounds made with the same port and protocol
// still get different tags. Stream settings, sniffing and allocation keep the defaults of their
// declarations.
Inbound::Inbound(Passkey, std::string port, ProtocolType protocol)
    : port_(std::move(port)), protocol_(protocol), tag_(bedrune::randomUUIDString()) {}

// Members initialise in declaration order, which is the order of the keys.
Inbound::Inbound(Passkey, const platform::json::DecodingContext& c)
    : port_(c.required<std::string>("port")),
      listen_(c.optional<std::string>("listen")),
      protocol_(c.required("protocol", decodeEnumeration<ProtocolType>)),
      tag_(c.required<std::string>("tag")),
      streamSettings_(c.optional<Stream>("streamSettings")),
      sniffing_(c.optional<Sniffing>("sniffing")),
      allocate_(c.optional<Allocate>("allocate")) {}

// Writes the keys in the order in which the constructor reads them. "settings" is not among them;
// it belongs to the derived classes.
void Inbound::encode(platform::json::ObjectEncoder& e) const {
    e.field("port", port_)
        .field("listen", listen_)
        .field("protocol", encoded(protocol_))
        .field("tag", tag_)
        .field("streamSettings", streamSettings_)
        .field("sniffing", sniffing_)
        .field("allocate", allocate_);
}

}  // namespace sorvex::V2RaySettings
