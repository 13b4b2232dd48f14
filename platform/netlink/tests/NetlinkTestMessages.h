/*
 * Builds test input from the inside out: raw copies a kernel struct into bytes, attribute and
 * message put a header before a payload, and concat joins the pieces on 4-byte boundaries. Length
 * fields leave out trailing padding, as netlink expects, unless a declared length replaces them.
 */
#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builders of raw rtnetlink bytes, for feeding the parser well-formed and broken input alike.
namespace netlink_test {

using Bytes = std::vector<std::uint8_t>;

// Rounds up to a multiple of 4: 17 becomes (17 + 3) & ~3 = 20, and 20 stays 20.
inline void pad(Bytes& bytes) { bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0); }

template <typename T>
Bytes raw(const T& value) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
        // The last part is padded too, so the result can itself be followed by another part.
        pad(all);
    }
    return all;
}

// An attribute whose length field says `declared` (by default the true length).
inline Bytes attribute(std::uint16_t type, const Bytes& payload, int declared = -1) {
    rtattr header{};
    header.rta_type = type;
    // One payload byte gives a length of 4 + 1 = 5, although the padded attribute takes 8 bytes. A
    // declared 0 is also honoured, since only negative values mean the true length.
    header.rta_len = static_cast<std::uint16_t>(declared >= 0 ? declared : sizeof(rtattr) + payload.size());
    Bytes bytes = raw(header);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    pad(bytes);
    return bytes;
}

inline Bytes u32(std::uint32_t value) { return raw(value); }

inline Bytes text(const std::string& value) {
    Bytes bytes(value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

inline Bytes routeHeader(unsigned char family, unsigned char destinationLength,
                         unsigned char type = RTN_UNICAST) {
    rtmsg header{};
    header.rtm_family = family;
    header.rtm_dst_len = destinationLength;
    header.rtm_table = RT_TABLE_MAIN;
    header.rtm_type = type;
    return raw(header);
}

inline Bytes nextHop(int interfaceIndex, const Bytes& attributes) {
    rtnexthop hop{};
    // Attributes arrive already padded, so their padding counts here: 8 + 8 = 16 for one IPv4
    // gateway.
    hop.rtnh_len = static_cast<unsigned short>(sizeof(rtnexthop) + attributes.size());
    hop.rtnh_ifindex = interfaceIndex;
    return concat({raw(hop), attributes});
}

// A whole message; `declared` overrides the header's length field.
inline Bytes message(std::uint16_t type, const Bytes& payload, int declared = -1, std::uint16_t flags = 0) {
    nlmsghdr header{};
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_len =
        static_cast<std::uint32_t>(declared >= 0 ? declared : sizeof(nlmsghdr) + payload.size());
    // Left unpadded, unlike an attribute, so that a test can end a datagram right after the last
    // payload byte.
    Bytes bytes = raw(header);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

}  // namespace netlink_test
