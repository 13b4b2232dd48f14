#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "codrel/BundleCertificates.h"
#include "codrel/PinningMode.h"
#include "platform/urlsession/ServerTrust.h"
#include "platform/urlsession/URLSessionAuthChallengeDisposition.h"

namespace codrel {

// The answer to an authentication challenge.
enum class TrustDisposition { defaultHandling, useCredential, cancel };

// The shipped certificates, read when a decision needs them (and only then).
using ShippedCertificates = std::function<std::vector<CertificateData>()>;

// The main bundle's shipped certificates, read anew on each call.
ShippedCertificates mainBundleCertificates();

// The one trust decision of the request layer, shared by the handshake, the session delegate
// and `PolicyEvaluator`:
//   1. a method other than server trust, or no trust: default handling;
//   2. under `certificates`, a host that is not listed: default handling;
//   3. otherwise the chain must verify against the anchors, then the leaf must be for the
//      host, and for a listed host some certificate of the verified chain must be shipped:
//      `useCredential`, or else `cancel`.
// Host names compare as DNS names: letter case and one trailing dot do not count.
TrustDisposition decideTrust(std::string_view host, std::string_view authenticationMethod,
                             const platform::ServerTrust* trust, const PinningMode& mode,
                             const ShippedCertificates& shipped);

platform::URLSessionAuthChallengeDisposition challengeDisposition(TrustDisposition disposition);

}  // namespace codrel
