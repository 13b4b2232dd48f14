/*
 * Classifies a link from its flag bits, hardware type and `wireless` mark; being up takes both
 * IFF_UP and IFF_RUNNING.
 */
#include "platform/netlink/InterfaceInfo.h"

#include <net/if.h>
#include <net/if_arp.h>

namespace platform {

bool InterfaceInfo::isUp() const { return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0; }

bool InterfaceInfo::isLoopback() const { return (flags & IFF_LOOPBACK) != 0 || type == ARPHRD_LOOPBACK; }

bool InterfaceInfo::isWiredEthernet() const { return type == ARPHRD_ETHER && !wireless; }

}  // namespace platform
