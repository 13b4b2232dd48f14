#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "bedrune/ReachabilityFlags.h"
#include "bedrune/ReachabilityPath.h"
#include "bedrune/ReachabilityTarget.h"
#include "platform/notifications/ObserverToken.h"

namespace platform {
class DispatchQueue;
}

namespace bedrune {

// Where reachability flags and the default network path come from: the kernel's routing state
// in the product, a fake in tests. Errors are errno values.
class ReachabilityFlagsSource {
public:
    virtual ~ReachabilityFlagsSource() = default;

    // The flags of the target now. Called on the reachability's serial queue, which may block
    // (a host name is resolved here).
    virtual std::expected<ReachabilityFlags, int> flags(const ReachabilityTarget& target) = 0;

    // The default network path now. A reading that could not be completed (a dump that timed
    // out, a refused socket) is an error, never an unsatisfied path.
    virtual std::expected<ReachabilityPath, int> path() = 0;

    // Calls `changed` on `queue` after anything that may have moved the flags of a target.
    // Dropping the token ends the calls.
    virtual std::expected<platform::ObserverToken, int> subscribe(
        std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> changed) = 0;
};

}  // namespace bedrune
