#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The names of the pinned certificates the bundle ships: the host of every authorization domain in
// order, then the API host (so the first, which is the API host, comes twice). Hosts are taken from
// the parsed address, so a domain with a path or a port still names its host; an address without
// a host adds nothing.
std::vector<std::string> certificateNames(std::span<const std::string_view> authorizationDomains,
                                          std::string_view apiDomain);
// The names for the build's own domains.
std::vector<std::string> certificateNames();

}  // namespace tavrin
