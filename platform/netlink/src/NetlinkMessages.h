#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/netlink/InterfaceAddress.h"
#include "platform/netlink/InterfaceInfo.h"
#include "platform/netlink/Route.h"
#include "platform/netlink/RouteChanges.h"

// Parsing of rtnetlink messages. Every length the kernel sends is checked against the bytes
// that actually arrived before anything is read; a malformed message yields nothing.
namespace platform::detail {

struct NetlinkMessage {
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    std::uint32_t sequence = 0;
    std::uint32_t portId = 0;
    std::vector<std::uint8_t> payload;
};

struct NetlinkAttribute {
    std::uint16_t type = 0;  // without the nested and byte-order bits
    std::span<const std::uint8_t> payload;
};

// A route message: where it leads and the next hops it names.
struct RouteRecord {
    std::uint8_t destinationLength = 0;
    std::uint32_t table = 0;
    std::optional<asio::ip::address> destination;
    std::vector<Route> hops;
};

// Splits one datagram into its messages; absent when a header or length does not fit.
std::optional<std::vector<NetlinkMessage>> splitMessages(std::span<const std::uint8_t> datagram);

// Splits an attribute area; absent when an attribute's length does not fit.
std::optional<std::vector<NetlinkAttribute>> splitAttributes(std::span<const std::uint8_t> area);

// The tables a batch of notifications touched; a malformed batch counts as a change of all.
RouteChanges changesOf(const std::vector<NetlinkMessage>& messages);

// The error number of an NLMSG_ERROR message (0 for an acknowledgement, else positive).
std::optional<int> parseErrorNumber(const NetlinkMessage& message);

std::optional<RouteRecord> parseRoute(const NetlinkMessage& message);
std::optional<InterfaceInfo> parseLink(const NetlinkMessage& message);
std::optional<InterfaceAddress> parseAddress(const NetlinkMessage& message);

// An address attribute of the given family (4 or 16 bytes); absent when the size is wrong.
std::optional<asio::ip::address> addressFrom(int family, std::span<const std::uint8_t> bytes);

}  // namespace platform::detail
