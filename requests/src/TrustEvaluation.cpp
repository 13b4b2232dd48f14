/*
 * Evaluates a server's trust through OpenSSL's verification results and compares its chain with
 * the shipped certificates. A broken chain comes back as an error, a wrong host as the value
 * false, so callers must look at both.
 */
#include "TrustEvaluation.h"

#include <openssl/x509.h>

#include <algorithm>

#include "codrel/PolicyEvaluator.h"

namespace codrel::detail {

std::expected<bool, platform::Error> evaluateSSLPolicy(const platform::ServerTrust& trust,
                                                       const std::optional<std::string>& host) {
    const auto chain = trust.verifiedChain();
    if (!chain) {
        return std::unexpected(platform::Error(std::string(kOSStatusErrorDomain), chain.error(),
                                               X509_verify_cert_error_string(chain.error())));
    }
    return !host || trust.leafMatchesHost(*host);
}

bool passesTrustEvaluation(const platform::ServerTrust& trust, std::string_view domain) {
    const auto withoutHost = evaluateSSLPolicy(trust, std::nullopt);
    if (!withoutHost || !*withoutHost) return false;
    const auto withHost = evaluateSSLPolicy(trust, std::string(domain));
    // The second test reads the value: an expected that holds false still converts to true.
    return withHost && *withHost;
}

std::vector<CertificateData> serverCertificates(const platform::ServerTrust& trust) {
    // Falls back to the certificates as presented when no chain could be verified.
    if (auto chain = trust.verifiedChain()) return std::move(*chain);
    return trust.presentedCertificates();
}

bool chainContainsShipped(const platform::ServerTrust& trust, const ShippedCertificates& shipped) {
    const auto chain = serverCertificates(trust);
    if (chain.empty()) return false;
    // Without a source of shipped certificates nothing is pinned, so no chain matches.
    const auto pinned = shipped ? shipped() : std::vector<CertificateData>();
    return std::ranges::any_of(chain, [&](const CertificateData& certificate) {
        return std::ranges::find(pinned, certificate) != pinned.end();
    });
}

}  // namespace codrel::detail
