/*
 * Asks the kernel's netfilter subsystem whether one nftables table exists, over a socket opened
 * for this call alone. The request is a fixed header followed by one attribute with the table's
 * name.
 */
#include "platform/netlink/NftablesTable.h"

#include <linux/netfilter.h>
#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "NetlinkSocket.h"

namespace platform {

std::expected<bool, Error> nftablesTableExists(std::uint8_t family, const std::string& name,
                                               std::chrono::milliseconds timeout) {
    // The kernel rejects a name longer than its limit; asking would only say so.
    if (name.empty() || name.size() >= NFT_TABLE_MAXNAMELEN || name.find('\0') != std::string::npos) {
        // A zero byte inside the name would end it early and ask about a different, shorter one.
        return std::unexpected(Error::posix(EINVAL));
    }
    auto socket = detail::NetlinkSocket::open(0, NETLINK_NETFILTER);
    if (!socket) return std::unexpected(socket.error());

    nfgenmsg header{};
    header.nfgen_family = family;
    header.version = NFNETLINK_V0;
    nlattr attribute{};
    // The length counts the attribute header, the name and its closing zero, but no padding:
    // "filter" gives 4 + 6 + 1 = 11, and the body reserves 12.
    attribute.nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + name.size() + 1);
    attribute.nla_type = NFTA_TABLE_NAME;
    // The zero fill supplies both the closing zero of the name and the padding.
    std::vector<std::uint8_t> body(NLMSG_ALIGN(sizeof(header)) + NLA_ALIGN(attribute.nla_len), 0);
    std::memcpy(body.data(), &header, sizeof(header));
    std::memcpy(body.data() + NLMSG_ALIGN(sizeof(header)), &attribute, sizeof(attribute));
    std::memcpy(body.data() + NLMSG_ALIGN(sizeof(header)) + NLA_HDRLEN, name.data(), name.size());

    // A single table is answered with one message; a missing one with ENOENT.
    const auto answer =
        socket->request(static_cast<std::uint16_t>((NFNL_SUBSYS_NFTABLES << 8) | NFT_MSG_GETTABLE), 0, body, timeout);
    if (answer) return !answer->empty();
    if (answer.error().is(kPOSIXErrorDomain, ENOENT)) return false;
    // Other errors are passed on, so that "could not ask" is not mistaken for "no such table".
    return std::unexpected(answer.error());
}

}  // namespace platform
