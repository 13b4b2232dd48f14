/*
 * Models the "routing" section: a domain strategy, a list of rules and a list of balancers. A rule
 * combines optional conditions with the tag of an outbound or of a balancer, and a balancer in
 * turn selects among outbounds. These links are plain texts, so renaming a tag elsewhere does not
 * update them here.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/Network.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// Where the core sends each connection ("routing"): rules tried in order, and balancers.
struct Routing {
    enum class DomainStrategy { asIs, ipIfNonMatch, ipOnDemand };

    struct Rule {
        // One protocol, written as a single string, never as a list.
        enum class RuleProtocol { http, tls, bittorrent };

        std::string type{};
        // For this and the other optional lists, absent and empty are two different values; clear
        // the optional to set no condition.
        std::optional<std::vector<std::string>> domain{};
        std::optional<std::vector<std::string>> ip{};
        // Text rather than a number, so it can hold a range such as "1000-2000" as well as a
        // single port.
        std::optional<std::string> port{};
        std::optional<Network> network{};
        std::optional<std::vector<std::string>> source{};
        std::optional<std::vector<std::string>> user{};
        std::optional<std::vector<std::string>> inboundTag{};
        std::optional<RuleProtocol> protocol{};
        std::optional<std::string> attrs{};
        // Nothing in the type ties the two target tags together: a rule can hold either, both or
        // neither.
        std::optional<std::string> outboundTag{};
        std::optional<std::string> balancerTag{};

        static Rule decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    struct Balancer {
        std::string tag{};
        // V2Ray matches each entry as a prefix of outbound tags, so "a" selects both "a" and "ab".
        std::vector<std::string> selector{};

        static Balancer decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    DomainStrategy domainStrategy = DomainStrategy::asIs;
    // The order of the vector carries meaning, so sorting or inserting rules can change where a
    // connection goes.
    std::vector<Rule> rules{};
    std::vector<Balancer> balancers{};

    static Routing decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Routing::DomainStrategy> {
    using DomainStrategy = Routing::DomainStrategy;
    static constexpr std::string_view kTypeName = "DomainStrategy";
    // Not interchangeable with the DomainStrategy of FreedomOutbound: the two share just "AsIs",
    // and "UseIP" has no case here.
    static constexpr std::array kCases{Case{DomainStrategy::asIs, "AsIs"},
                                       Case{DomainStrategy::ipIfNonMatch, "IPIfNonMatch"},
                                       Case{DomainStrategy::ipOnDemand, "IPOnDemand"}};
};

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Routing::Rule::RuleProtocol> {
    using RuleProtocol = Routing::Rule::RuleProtocol;
    static constexpr std::string_view kTypeName = "RuleProtocol";
    static constexpr std::array kCases{Case{RuleProtocol::http, "http"}, Case{RuleProtocol::tls, "tls"},
                                       Case{RuleProtocol::bittorrent, "bittorrent"}};
};
