#pragma once

#include <memory>

#include "bedrune/Reachability.h"
#include "bedrune/ReachabilityReference.h"
#include "bedrune_testing/FakeReachabilityFlagsSource.h"
#include "platform/dispatch/DispatchQueue.h"

namespace nevari::testing {

// The back-end's probe of the captive-portal host, notifying on the main queue, over flags the
// test sets as the network would.
inline std::shared_ptr<bedrune::Reachability> captiveProbe(const std::shared_ptr<bedrune::FakeReachabilityFlagsSource>& source) {
    auto reference = bedrune::ReachabilityReference::createWithName("captive.tavrin.test", source);
    return bedrune::Reachability::create(*reference, platform::DispatchQueue::main());
}

}  // namespace nevari::testing
