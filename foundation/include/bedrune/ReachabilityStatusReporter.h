#pragma once

namespace bedrune {

// The one question other parts ask about the network: can it be reached now?
class ReachabilityStatusReporter {
public:
    virtual ~ReachabilityStatusReporter() = default;

    virtual bool isReachable() = 0;
};

}  // namespace bedrune
