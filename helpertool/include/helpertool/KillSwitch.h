#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "helpertool/HelperEvents.h"
#include "helpertool/KillSwitchRules.h"
#include "helpertool/Tools.h"
#include "helpertool/Validation.h"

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

// The kill switch's firewall table, through nft.
class KillSwitch {
public:
    KillSwitch(const Tools& tools, HelperEvents& events) : tools_(tools), events_(events) {}

    // Replaces the table in one transaction; true once nft lists it.
    bool enable(const KillSwitchPolicy& policy);
    // Deletes the table; true also when there was none.
    bool disable();
    bool isEnabled() const;

private:
    const Tools& tools_;
    HelperEvents& events_;
};

}  // namespace helpertool
