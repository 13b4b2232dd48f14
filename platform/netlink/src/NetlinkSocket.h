#pragma once

#include <linux/netlink.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "NetlinkMessages.h"
#include "platform/error/Error.h"

namespace platform::detail {

// A netlink socket (NETLINK_ROUTE unless told) of the calling thread's network namespace. Only
// datagrams from the kernel (port 0) are ever accepted.
class NetlinkSocket {
public:
    // Opens the socket and joins the given multicast groups (RTMGRP_* bits); 0 joins none.
    static std::expected<NetlinkSocket, Error> open(std::uint32_t groups, int protocol = NETLINK_ROUTE);

    NetlinkSocket(NetlinkSocket&& other) noexcept;
    NetlinkSocket& operator=(NetlinkSocket&& other) noexcept;
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    ~NetlinkSocket();

    int descriptor() const { return descriptor_; }
    // Hands the descriptor to a new owner; this object then owns none.
    int release();

    // Sends one request (its header is filled in here) and collects the kernel's answer: every
    // message of a dump, or the single reply. An error answer becomes the error; the whole
    // exchange is bounded by the time-out.
    std::expected<std::vector<NetlinkMessage>, Error> request(std::uint16_t type, std::uint16_t flags,
                                                              std::span<const std::uint8_t> body,
                                                              std::chrono::milliseconds timeout);

    // Reads one datagram from the kernel on a netlink descriptor without waiting; an empty result
    // when none is queued. A receive queue that overflowed reads as ENOBUFS.
    static std::expected<std::span<const std::uint8_t>, Error> receive(int descriptor,
                                                                       std::vector<std::uint8_t>& buffer);

private:
    NetlinkSocket(int descriptor, std::uint32_t portId);

    std::expected<std::vector<NetlinkMessage>, Error> exchange(
        std::uint16_t type, std::uint16_t flags, std::span<const std::uint8_t> body,
        std::chrono::steady_clock::time_point deadline);

    int descriptor_ = -1;
    std::uint32_t portId_ = 0;
    std::uint32_t sequence_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace platform::detail
