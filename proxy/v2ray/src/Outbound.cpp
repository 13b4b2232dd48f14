/*
 * Provides the part common to outbounds: the shared keys, the multiplexing object and the
 * reference to another proxy by tag. Derived outbounds such as FreedomOutbound build on its
 * constructors and call its encode before writing their own settings. A new outbound gets a random
 * tag; one read from a document keeps the tag written there.
 */
#include "sorvex/Outbound.h"

#include "bedrune/UUIDString.h"

namespace sorvex::V2RaySettings {

// "enabled" is required and "concurrency" may be absent, in which case it stays an empty optional
// rather than becoming 0.
Outbound::Mux Outbound::Mux::decode(const platform::json::DecodingContext& c) {
    return Mux{
        .enabled = c.required<bool>("enabled"),
        .concurrency = c.optional<std::int64_t>("concurrency"),
    };
}

void Outbound::Mux::encode(platform::json::ObjectEncoder& e) const {
    e.field("enabled", enabled).field("concurrency", concurrency);
}

Outbound::Proxy Outbound::Proxy::decode(const platform::json::DecodingContext& c) {
    return Proxy{.tag = c.required<std::string>("tag")};
}

void Outbound::Proxy::encode(platform::json::ObjectEncoder& e) const { e.field("tag", tag); }

// Only the protocol and the tag are set here; the other members keep the defaults of their
// declarations.
std::shared_ptr<Outbound> Outbound::create(ProtocolType protocol) {
    return std::make_shared<Outbound>(Passkey{}, protocol);
}

// Makes a base object whatever the protocol says, so "settings" is not read. Unlike the stream and
// proxy settings, "mux" is required: an outbound without it fails the read.
std::shared_ptr<Outbound> Outbound::decode(const platform::json::DecodingContext& c) {
    return std::make_shared<Outbound>(Passkey{}, c);
}

Outbound::Outbound(Passkey, ProtocolType protocol) : protocol_(protocol), tag_(bedrune::randomUUIDString()) {}

// Members initialise in declaration order, which is the order of the keys.
Outbound::Outbound(Passkey, const platform::json::DecodingContext& c)
    : sendThrough_(c.optional<std::string>("sendThrough")),
      protocol_(c.required("protocol", decodeEnumeration<ProtocolType>)),
      tag_(c.required<std::string>("tag")),
      streamSettings_(c.optional<Stream>("streamSettings")),
      proxySettings_(c.optional<Proxy>("proxySettings")),
      mux_(c.required<Mux>("mux")) {}

// A derived class relies on this writing into the object it was given, without closing it, so that
// more keys can follow.
void Outbound::encode(platform::json::ObjectEncoder& e) const {
    e.field("sendThrough", sendThrough_)
        .field("protocol", encoded(protocol_))
        .field("tag", tag_)
        .field("streamSettings", streamSettings_)
        .field("proxySettings", proxySettings_)
        .field("mux", mux_);
}

}  // namespace sorvex::V2RaySettings
