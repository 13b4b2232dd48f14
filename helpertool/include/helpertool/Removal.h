#pragma once

#include <expected>
#include <string>

#include "helpertool/Paths.h"
#include "helpertool/TunnelController.h"

namespace helpertool {

// `tavrin-helper remove`, the way out that works whether a helper serves or not, and whatever
// version it is. The serving helper is stopped first (it restores what it can on SIGTERM; one that
// does not stop is killed); then, holding the serve lock so that no helper starts meanwhile, what
// any run left is undone from the kernel and the state folder: tunnel leftovers, the IPv6 guard,
// the kill switch, DNS, the proxy setting. The files go last, and stay when the block could not be
// lifted: a helper that is gone could never lift it.
std::expected<void, std::string> removeHelper(const Paths& paths, const TunnelFactory& makeTunnels);

}  // namespace helpertool
