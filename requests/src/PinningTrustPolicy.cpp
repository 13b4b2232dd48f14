#include "codrel/PinningTrustPolicy.h"

#include "platform/urlsession/URLProtectionSpace.h"

namespace codrel {

platform::URLSessionAuthChallengeDisposition PinningTrustPolicy::evaluate(
    const platform::ServerTrust& trust) const {
    return challengeDisposition(
        decideTrust(trust.host(), platform::kURLAuthenticationMethodServerTrust, &trust, mode_, shipped_));
}

std::string PinningTrustPolicy::poolKey() const { return "codrel.pinning." + mode_.key(); }

}  // namespace codrel
