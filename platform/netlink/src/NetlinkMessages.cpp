#include "NetlinkMessages.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace platform::detail {

namespace {

constexpr std::size_t align4(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

// Reads a fixed header from the front of the bytes, or nothing when they are too short.
template <typename T>
std::optional<T> readHeader(std::span<const std::uint8_t> bytes) {
    // A truncated message would have the copy read past its end.
    if (bytes.size() < sizeof(T)) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

std::optional<std::uint32_t> readU32(std::span<const std::uint8_t> bytes) {
    // A value of another size is not the number the attribute names: a short one would be read
    // past, a long one cut.
    if (bytes.size() != sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    return readHeader<std::uint32_t>(bytes);
}

// The attributes that follow a fixed header of `headerSize` bytes.
std::optional<std::vector<NetlinkAttribute>> attributesAfter(std::span<const std::uint8_t> payload,
                                                             std::size_t headerSize) {
    // A payload shorter than its fixed header would start the attributes past its end.
    if (payload.size() < headerSize) {
        return std::nullopt;
    }
    return splitAttributes(payload.subspan(std::min(align4(headerSize), payload.size())));
}

bool isInternetFamily(int family) { return family == AF_INET || family == AF_INET6; }

// A next hop of a multipath route: rtnexthop, then its own attributes.
std::optional<std::vector<Route>> parseNextHops(const Route& base, std::span<const std::uint8_t> area) {
    std::vector<Route> hops;
    while (!area.empty()) {
        auto header = readHeader<rtnexthop>(area);
        // A length under the header's own would never advance (an endless loop) or make its
        // attributes start inside the header; one past the area would read beyond the route.
        if (!header || header->rtnh_len < sizeof(rtnexthop) || header->rtnh_len > area.size()) {
            return std::nullopt;
        }
        Route hop = base;
        hop.interfaceIndex = header->rtnh_ifindex;
        hop.gateway.reset();
        auto attributes = attributesAfter(area.first(header->rtnh_len), sizeof(rtnexthop));
        if (!attributes) {
            return std::nullopt;
        }
        for (const auto& attribute : *attributes) {
            if (attribute.type == RTA_GATEWAY) {
                hop.gateway = addressFrom(base.family, attribute.payload);
                if (!hop.gateway) {
                    return std::nullopt;
                }
            }
        }
        hops.push_back(std::move(hop));
        // The padding of the last hop may be missing: never step past the area.
        area = area.subspan(std::min<std::size_t>(align4(header->rtnh_len), area.size()));
    }
    return hops;
}

// RTA_VIA: a gateway of another family (an IPv4 route through an IPv6 neighbour).
std::optional<asio::ip::address> viaAddress(std::span<const std::uint8_t> payload) {
    constexpr std::size_t familySize = sizeof(std::uint16_t);
    auto family = readHeader<std::uint16_t>(payload);
    // Without the family there is nothing to read the address as.
    if (!family) {
        return std::nullopt;
    }
    return addressFrom(*family, payload.subspan(familySize));
}

// IFLA_INFO_KIND inside IFLA_LINKINFO; empty when the link names no kind, absent when the
// nested attributes do not fit or the kind is not a terminated text.
std::optional<std::string> linkKind(std::span<const std::uint8_t> linkInfo) {
    auto nested = splitAttributes(linkInfo);
    if (!nested) {
        return std::nullopt;
    }
    for (const auto& attribute : *nested) {
        if (attribute.type != IFLA_INFO_KIND) {
            continue;
        }
        const auto& kind = attribute.payload;
        auto end = std::find(kind.begin(), kind.end(), std::uint8_t{0});
        if (end == kind.end()) {
            return std::nullopt;
        }
        return std::string(kind.begin(), end);
    }
    return std::string();
}

}  // namespace

std::optional<std::vector<NetlinkMessage>> splitMessages(std::span<const std::uint8_t> datagram) {
    std::vector<NetlinkMessage> messages;
    while (!datagram.empty()) {
        auto header = readHeader<nlmsghdr>(datagram);
        // A length under the header's own would never advance (an endless loop) or underflow
        // the body's size; one past the datagram would read beyond what was received.
        if (!header || header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > datagram.size()) {
            return std::nullopt;
        }
        NetlinkMessage message;
        message.type = header->nlmsg_type;
        message.flags = header->nlmsg_flags;
        message.sequence = header->nlmsg_seq;
        message.portId = header->nlmsg_pid;
        auto body = datagram.subspan(sizeof(nlmsghdr), header->nlmsg_len - sizeof(nlmsghdr));
        message.payload.assign(body.begin(), body.end());
        messages.push_back(std::move(message));
        // The padding of the last message may be missing: never step past the datagram.
        datagram = datagram.subspan(std::min<std::size_t>(align4(header->nlmsg_len), datagram.size()));
    }
    return messages;
}

std::optional<std::vector<NetlinkAttribute>> splitAttributes(std::span<const std::uint8_t> area) {
    std::vector<NetlinkAttribute> attributes;
    while (!area.empty()) {
        auto header = readHeader<rtattr>(area);
        // A length under the header's own would never advance (an endless loop) or underflow
        // the payload's size; one past the area would read beyond the message.
        if (!header || header->rta_len < sizeof(rtattr) || header->rta_len > area.size()) {
            return std::nullopt;
        }
        attributes.push_back({static_cast<std::uint16_t>(header->rta_type & NLA_TYPE_MASK),
                              area.subspan(sizeof(rtattr), header->rta_len - sizeof(rtattr))});
        // The padding of the last attribute may be missing: never step past the area.
        area = area.subspan(std::min<std::size_t>(align4(header->rta_len), area.size()));
    }
    return attributes;
}

RouteChanges changesOf(const std::vector<NetlinkMessage>& messages) {
    RouteChanges changes;
    for (const auto& message : messages) {
        switch (message.type) {
            case RTM_NEWLINK:
            case RTM_DELLINK:
                changes.links = true;
                break;
            case RTM_NEWADDR:
            case RTM_DELADDR:
                changes.addresses = true;
                break;
            case RTM_NEWROUTE:
            case RTM_DELROUTE:
                changes.routes = true;
                break;
            case RTM_NEWRULE:
            case RTM_DELRULE:
                changes.rules = true;
                break;
            case NLMSG_OVERRUN:
                return RouteChanges::all();
            default:
                break;
        }
    }
    return changes;
}

std::optional<int> parseErrorNumber(const NetlinkMessage& message) {
    if (message.type != NLMSG_ERROR) {
        return std::nullopt;
    }
    // nlmsgerr starts with the negated error number; what follows echoes the request.
    auto number = readHeader<int>(message.payload);
    // A positive number is no error, and INT_MIN would overflow when negated.
    if (!number || *number > 0 || *number == INT_MIN) {
        return std::nullopt;
    }
    return -*number;
}

std::optional<asio::ip::address> addressFrom(int family, std::span<const std::uint8_t> bytes) {
    // Exactly the family's size: a shorter value would be read past, a longer one taken in part.
    if (family == AF_INET && bytes.size() == 4) {
        asio::ip::address_v4::bytes_type raw;
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        return asio::ip::address_v4(raw);
    }
    if (family == AF_INET6 && bytes.size() == 16) {
        asio::ip::address_v6::bytes_type raw;
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        return asio::ip::address_v6(raw);
    }
    return std::nullopt;
}

std::optional<RouteRecord> parseRoute(const NetlinkMessage& message) {
    if (message.type != RTM_NEWROUTE && message.type != RTM_DELROUTE) {
        return std::nullopt;
    }
    auto header = readHeader<rtmsg>(message.payload);
    // A family other than IPv4 and IPv6 would have its addresses read with the wrong size.
    if (!header || !isInternetFamily(header->rtm_family)) {
        return std::nullopt;
    }
    auto attributes = attributesAfter(message.payload, sizeof(rtmsg));
    if (!attributes) {
        return std::nullopt;
    }
    RouteRecord record;
    record.destinationLength = header->rtm_dst_len;
    record.table = header->rtm_table;
    Route route;
    route.family = header->rtm_family;
    route.type = header->rtm_type;
    std::optional<std::span<const std::uint8_t>> multipath;
    std::optional<std::uint32_t> interfaceIndex;
    std::optional<std::uint32_t> table;
    std::optional<std::uint32_t> metric;
    // Each known attribute must have exactly the size of its value, or the message is refused.
    bool wellSized = true;
    auto keep = [&wellSized](auto& field, auto value) {
        wellSized = wellSized && value.has_value();
        field = value;
    };
    for (const auto& attribute : *attributes) {
        switch (attribute.type) {
            case RTA_DST:
                keep(record.destination, addressFrom(route.family, attribute.payload));
                break;
            case RTA_OIF:
                keep(interfaceIndex, readU32(attribute.payload));
                break;
            case RTA_GATEWAY:
                keep(route.gateway, addressFrom(route.family, attribute.payload));
                break;
            case RTA_VIA:
                keep(route.gateway, viaAddress(attribute.payload));
                break;
            case RTA_PREFSRC:
                keep(route.local, addressFrom(route.family, attribute.payload));
                break;
            case RTA_PRIORITY:
                keep(metric, readU32(attribute.payload));
                break;
            case RTA_TABLE:
                keep(table, readU32(attribute.payload));
                break;
            case RTA_MULTIPATH:
                multipath = attribute.payload;
                break;
            default:
                break;
        }
    }
    if (!wellSized) {
        return std::nullopt;
    }
    route.interfaceIndex = static_cast<int>(interfaceIndex.value_or(0));
    route.metric = metric.value_or(0);
    record.table = table.value_or(record.table);
    if (multipath) {
        auto hops = parseNextHops(route, *multipath);
        if (!hops) {
            return std::nullopt;
        }
        record.hops = std::move(*hops);
    } else {
        record.hops.push_back(std::move(route));
    }
    return record;
}

std::optional<InterfaceInfo> parseLink(const NetlinkMessage& message) {
    if (message.type != RTM_NEWLINK) {
        return std::nullopt;
    }
    auto header = readHeader<ifinfomsg>(message.payload);
    auto attributes = attributesAfter(message.payload, sizeof(ifinfomsg));
    if (!header || !attributes) {
        return std::nullopt;
    }
    InterfaceInfo info;
    info.index = header->ifi_index;
    info.type = header->ifi_type;
    info.flags = header->ifi_flags;
    for (const auto& attribute : *attributes) {
        if (attribute.type == IFLA_LINKINFO) {
            auto kind = linkKind(attribute.payload);
            if (!kind) {
                return std::nullopt;
            }
            info.kind = std::move(*kind);
            continue;
        }
        if (attribute.type != IFLA_IFNAME) {
            continue;
        }
        const auto& name = attribute.payload;
        auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
        // An unterminated, empty or over-long name is no interface name: it could not be
        // handed on as a C string of at most IFNAMSIZ bytes.
        if (end == name.end() || end == name.begin() || end - name.begin() >= IFNAMSIZ) {
            return std::nullopt;
        }
        info.name.assign(name.begin(), end);
    }
    if (info.name.empty()) {
        return std::nullopt;
    }
    return info;
}

std::optional<InterfaceAddress> parseAddress(const NetlinkMessage& message) {
    if (message.type != RTM_NEWADDR) {
        return std::nullopt;
    }
    auto header = readHeader<ifaddrmsg>(message.payload);
    auto attributes = attributesAfter(message.payload, sizeof(ifaddrmsg));
    // A family other than IPv4 and IPv6 would have its addresses read with the wrong size.
    if (!header || !attributes || !isInternetFamily(header->ifa_family)) {
        return std::nullopt;
    }
    // IFA_LOCAL is the own address of a point-to-point link, where IFA_ADDRESS is the peer's.
    std::optional<asio::ip::address> local;
    std::optional<asio::ip::address> address;
    for (const auto& attribute : *attributes) {
        if (attribute.type == IFA_LOCAL || attribute.type == IFA_ADDRESS) {
            auto value = addressFrom(header->ifa_family, attribute.payload);
            if (!value) {
                return std::nullopt;
            }
            (attribute.type == IFA_LOCAL ? local : address) = value;
        }
    }
    if (!local && !address) {
        return std::nullopt;
    }
    return InterfaceAddress{static_cast<int>(header->ifa_index), local ? *local : *address,
                            header->ifa_prefixlen};
}

}  // namespace platform::detail
