#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "codrel/PinningMode.h"
#include "codrel/TrustDecision.h"
#include "platform/urlsession/ServerTrustPolicy.h"

namespace codrel {

// A configuration's pinning mode as a request's trust policy: the handshake decides with
// `decideTrust` before a request byte is sent, and the hosts the mode lists are reached only
// over HTTPS. Requests share connections and TLS sessions only under the same mode and the same
// shipped certificates: a connection accepted under other pins is never reused.
class PinningTrustPolicy : public platform::ServerTrustPolicy {
public:
    explicit PinningTrustPolicy(PinningMode mode, ShippedCertificates shipped = mainBundleCertificates())
        : mode_(std::move(mode)), shipped_(std::move(shipped)) {}

    const PinningMode& pinningMode() const { return mode_; }

    platform::URLSessionAuthChallengeDisposition evaluate(const platform::ServerTrust& trust) const override;
    std::string poolKey() const override;
    bool pins(std::string_view host) const override { return mode_.lists(host); }

private:
    // The shipped certificates, read once at first need: the pool key and every handshake of
    // the request decide with the same set.
    const std::vector<CertificateData>& pinned() const;

    const PinningMode mode_;
    const ShippedCertificates shipped_;
    mutable std::once_flag readOnce_;
    mutable std::vector<CertificateData> pinned_;
};

}  // namespace codrel
