/*
 * Converts the routing section between JSON and its structs, from the top object down to the rules
 * and balancers in its arrays. Reading a Routing hands the elements of those arrays to Rule and
 * Balancer, and writing goes back down the same way. Enumerations pass through decodeEnumeration
 * and encoded, so they appear in the JSON as strings.
 */
#include "sorvex/Routing.h"

namespace sorvex::V2RaySettings {

Routing::Rule Routing::Rule::decode(const platform::json::DecodingContext& c) {
    // Only type has to be present. The matching conditions and both target tags may be missing,
    // and nothing here requires one of the two tags or rules out having both.
    return Rule{
        .type = c.required<std::string>("type"),
        .domain = c.optionalArray<std::string>("domain"),
        .ip = c.optionalArray<std::string>("ip"),
        .port = c.optional<std::string>("port"),
        .network = c.optional("network", decodeEnumeration<Network>),
        .source = c.optionalArray<std::string>("source"),
        .user = c.optionalArray<std::string>("user"),
        .inboundTag = c.optionalArray<std::string>("inboundTag"),
        .protocol = c.optional("protocol", decodeEnumeration<RuleProtocol>),
        .attrs = c.optional<std::string>("attrs"),
        .outboundTag = c.optional<std::string>("outboundTag"),
        .balancerTag = c.optional<std::string>("balancerTag"),
    };
}

void Routing::Rule::encode(platform::json::ObjectEncoder& e) const {
    // Unset optionals leave their key out, enumerations included: a rule with only type "field"
    // and protocol bittorrent writes two keys and no nulls.
    e.field("type", type)
        .field("domain", domain)
        .field("ip", ip)
        .field("port", port)
        .field("network", encoded(network))
        .field("source", source)
        .field("user", user)
        .field("inboundTag", inboundTag)
        .field("protocol", encoded(protocol))
        .field("attrs", attrs)
        .field("outboundTag", outboundTag)
        .field("balancerTag", balancerTag);
}

Routing::Balancer Routing::Balancer::decode(const platform::json::DecodingContext& c) {
    return Balancer{
        .tag = c.required<std::string>("tag"),
        .selector = c.requiredArray<std::string>("selector"),
    };
}

void Routing::Balancer::encode(platform::json::ObjectEncoder& e) const {
    e.field("tag", tag).field("selector", selector);
}

Routing Routing::decode(const platform::json::DecodingContext& c) {
    // Both arrays must be present even when they hold nothing, which is why an empty balancers
    // list is written as [].
    return Routing{
        .domainStrategy = c.required("domainStrategy", decodeEnumeration<DomainStrategy>),
        .rules = c.requiredArray<Rule>("rules"),
        .balancers = c.requiredArray<Balancer>("balancers"),
    };
}

void Routing::encode(platform::json::ObjectEncoder& e) const {
    e.field("domainStrategy", encoded(domainStrategy)).field("rules", rules).field("balancers", balancers);
}

}  // namespace sorvex::V2RaySettings
