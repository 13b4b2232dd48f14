#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codrel/BundleCertificates.h"
#include "codrel/PinningMode.h"
#include "codrel/ServerTrustEvaluating.h"
#include "codrel/TrustDecision.h"
#include "platform/error/Error.h"
#include "platform/urlsession/ServerTrust.h"

namespace codrel {

inline constexpr std::string_view kOSStatusErrorDomain = "com.mellox.codrel.errorDomain.OSStatus";

// Checks one server trust: against the trust anchors, then for the host, then (for a pinned
// host) against the shipped certificates. One per challenge.
class PolicyEvaluator : public ServerTrustEvaluating, public std::enable_shared_from_this<PolicyEvaluator> {
    struct Private {
        explicit Private() = default;
    };

public:
    // An SSL server policy, with or without the host the leaf must be for.
    struct SSLPolicy {
        std::optional<std::string> host;
    };

    static std::shared_ptr<PolicyEvaluator> create(std::string domain,
                                                   std::shared_ptr<const platform::ServerTrust> trust);
    PolicyEvaluator(Private, std::string domain, std::shared_ptr<const platform::ServerTrust> trust);

    const std::string& domain() const { return domain_; }
    const std::shared_ptr<const platform::ServerTrust>& trust() const { return trust_; }

    // The two steps: the chain without a host, then with `domain`. Decides on the calling
    // thread; any failure is false.
    bool evaluate() const;
    // The same on the global pool; the result reaches the main queue later, exactly once. The
    // completion never runs inside this call, and the pool's work does not wait for it.
    void evaluate(std::function<void(bool)> completion) override;
    // One step. A chain that does not verify is an error of the OSStatus domain whose code is
    // OpenSSL's verify code; a leaf for another host is false.
    std::expected<bool, platform::Error> evaluate(const SSLPolicy& policy) const;

    // True under `none`; under `certificates`, true when some certificate of the server's chain
    // is a shipped one (the main bundle's, or those given).
    bool validate(const PinningMode& mode) const;
    bool validate(const PinningMode& mode, const ShippedCertificates& shipped) const;

    // The verified chain (server certificate first, anchor last) when it verifies, otherwise
    // the certificates the server sent.
    std::vector<CertificateData> serverCertificates() const;

private:
    const std::string domain_;
    const std::shared_ptr<const platform::ServerTrust> trust_;
};

}  // namespace codrel
