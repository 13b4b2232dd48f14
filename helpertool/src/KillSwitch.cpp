#include "helpertool/KillSwitch.h"

#include <linux/netfilter.h>
#include <sys/socket.h>

#include <algorithm>

#include "helpertool/HostLookup.h"
#include "platform/netlink/NftablesTable.h"

namespace helpertool {

namespace {

void add(ResolvedEntries& resolved, const IPAddress& address) {
    auto& list = address.family == AF_INET ? resolved.allowed4 : resolved.allowed6;
    if (std::find(list.begin(), list.end(), address.text) == list.end()) list.push_back(address.text);
}

}  // namespace

ResolvedEntries resolveEntries(const std::vector<std::string>& entries, HelperEvents& events,
                               std::chrono::milliseconds bound) {
    ResolvedEntries resolved;
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        if (const auto address = parseIPAddress(entry)) {
            add(resolved, *address);
        } else if (isHostName(entry)) {
            names.push_back(entry);
        } else {
            // The entry itself is not repeated: it may hold anything.
            events.generalLog("Kill switch: skipped an entry that is neither an address nor a host name");
        }
    }
    if (names.empty()) return resolved;

    const auto answers = lookUpHostNames(names, bound);
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (answers[index].empty()) {
            events.generalLog("Kill switch: skipped " + names[index] + ", which did not resolve");
            continue;
        }
        for (const auto& address : answers[index]) add(resolved, address);
    }
    return resolved;
}

bool KillSwitch::enable(const KillSwitchPolicy& policy) {
    const auto loaded = tools_.run("nft", {"-f", "-"}, killSwitchScript(policy));
    if (!loaded || !loaded->succeeded()) {
        std::string reason = loaded ? (loaded->errorLines.empty() ? "nft failed" : loaded->errorLines.front()) : loaded.error();
        events_.generalLog("Kill switch: the table was not loaded: " + reason);
        return false;
    }
    return isEnabled();
}

bool KillSwitch::disable() {
    if (!isEnabled()) return true;
    if (!tools_.succeeds("nft", {"delete", "table", "inet", std::string(kKillSwitchTable)})) return false;
    return !isEnabled();
}

std::expected<bool, platform::Error> killSwitchTableInKernel() {
    return platform::nftablesTableExists(NFPROTO_INET, std::string(kKillSwitchTable));
}

bool KillSwitch::isEnabled() const {
    // One netlink question instead of an nft start: the client asks around every connect.
    const auto inPlace = tableInPlace_();
    if (!inPlace) {
        events_.generalLog("Kill switch: the table could not be looked up: " + inPlace.error().description());
        return false;
    }
    return *inPlace;
}

}  // namespace helpertool
