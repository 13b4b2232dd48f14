#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "platform/error/Error.h"

namespace platform {

// Whether the calling thread's network namespace holds the nftables table `name` of the address
// family `family` (NFPROTO_*): one netlink question, no program started. Needs CAP_NET_ADMIN.
std::expected<bool, Error> nftablesTableExists(std::uint8_t family, const std::string& name,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(2));

}  // namespace platform
