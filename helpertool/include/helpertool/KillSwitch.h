#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "helpertool/HelperEvents.h"
#include "helpertool/KillSwitchRules.h"
#include "helpertool/Tools.h"
#include "helpertool/Validation.h"
#include "platform/error/Error.h"

namespace helpertool {

// The allowed list as the caller sent it, parsed: literals as they are, host names resolved in
// the helper (all at once, within one bound). An entry that is neither, or a name that does not
// resolve in time, is skipped with a "generalLog:" line: skipping only blocks more.
struct ResolvedEntries {
    std::vector<std::string> allowed4;
    std::vector<std::string> allowed6;
};
ResolvedEntries resolveEntries(const std::vector<std::string>& entries, HelperEvents& events,
                               std::chrono::milliseconds bound = std::chrono::seconds(5));

// Whether the kill switch's table is in the helper's network namespace, as the kernel holds it.
std::expected<bool, platform::Error> killSwitchTableInKernel();

// The kill switch's firewall table, written through nft. Whether it is in place is asked of the
// kernel each time rather than remembered: a table removed behind the helper's back (nft flush
// ruleset, a firewall's reload) blocks nothing, and the caller must hear so to load it again.
class KillSwitch {
public:
    using TableQuestion = std::function<std::expected<bool, platform::Error>()>;

    KillSwitch(const Tools& tools, HelperEvents& events, TableQuestion tableInPlace = killSwitchTableInKernel)
        : tools_(tools), events_(events), tableInPlace_(std::move(tableInPlace)) {}

    // Replaces the table in one transaction; true once nft lists it.
    bool enable(const KillSwitchPolicy& policy);
    // Deletes the table; true also when there was none.
    bool disable();
    bool isEnabled() const;

private:
    const Tools& tools_;
    HelperEvents& events_;
    TableQuestion tableInPlace_;
};

}  // namespace helpertool
