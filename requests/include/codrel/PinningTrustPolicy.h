#pragma once

#include <string>

#include "codrel/PinningMode.h"
#include "codrel/TrustDecision.h"
#include "platform/urlsession/ServerTrustPolicy.h"

namespace codrel {

// A configuration's pinning mode as a request's trust policy: the handshake decides with
// `decideTrust` before a request byte is sent. Requests of one mode share connections and TLS
// sessions; requests of another mode never do.
class PinningTrustPolicy : public platform::ServerTrustPolicy {
public:
    explicit PinningTrustPolicy(PinningMode mode, ShippedCertificates shipped = mainBundleCertificates())
        : mode_(std::move(mode)), shipped_(std::move(shipped)) {}

    const PinningMode& pinningMode() const { return mode_; }

    platform::URLSessionAuthChallengeDisposition evaluate(const platform::ServerTrust& trust) const override;
    std::string poolKey() const override;

private:
    const PinningMode mode_;
    const ShippedCertificates shipped_;
};

}  // namespace codrel
