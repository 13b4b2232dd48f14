#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codrel/BundleCertificates.h"
#include "codrel/TrustDecision.h"
#include "platform/error/Error.h"
#include "platform/urlsession/ServerTrust.h"

// The evaluation steps behind `PolicyEvaluator` and `decideTrust`.
namespace codrel::detail {

std::expected<bool, platform::Error> evaluateSSLPolicy(const platform::ServerTrust& trust,
                                                       const std::optional<std::string>& host);

// The chain against the anchors without a host, then the leaf for `domain`.
bool passesTrustEvaluation(const platform::ServerTrust& trust, std::string_view domain);

std::vector<CertificateData> serverCertificates(const platform::ServerTrust& trust);

// Some certificate of the server's chain, at any place, byte-equals a shipped one.
bool chainContainsShipped(const platform::ServerTrust& trust, const ShippedCertificates& shipped);

}  // namespace codrel::detail
