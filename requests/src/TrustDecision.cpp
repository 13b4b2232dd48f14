/*
 * Decides how to answer an authentication challenge and translates the decision for the session.
 * Challenges it has no say in get default handling; a server trust it does judge is either
 * accepted or cancelled.
 */
#include "codrel/TrustDecision.h"

#include "TrustEvaluation.h"
#include "platform/bundle/Bundle.h"
#include "platform/urlsession/URLProtectionSpace.h"

namespace codrel {

ShippedCertificates mainBundleCertificates() {
    // The bundle is read when the returned function is called, not here.
    return [] { return certificates(*platform::Bundle::main()); };
}

TrustDisposition decideTrust(std::string_view host, std::string_view authenticationMethod,
                             const platform::ServerTrust* trust, const PinningMode& mode,
                             const ShippedCertificates& shipped) {
    if (authenticationMethod != platform::kURLAuthenticationMethodServerTrust)
        return TrustDisposition::defaultHandling;
    if (trust == nullptr) return TrustDisposition::defaultHandling;
    // With pinning on, an unlisted host is left to the system before any evaluation; with pinning
    // off, every host goes on to the evaluation below.
    if (!mode.isNone() && !mode.lists(host)) return TrustDisposition::defaultHandling;
    if (!detail::passesTrustEvaluation(*trust, host)) return TrustDisposition::cancel;
    // A shipped certificate is asked for on top of a passed evaluation, never in place of it.
    if (!mode.isNone() && !detail::chainContainsShipped(*trust, shipped)) return TrustDisposition::cancel;
    return TrustDisposition::useCredential;
}

platform::URLSessionAuthChallengeDisposition challengeDisposition(TrustDisposition disposition) {
    switch (disposition) {
        case TrustDisposition::useCredential:
            return platform::URLSessionAuthChallengeDisposition::useCredential;
        case TrustDisposition::cancel:
            return platform::URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge;
        case TrustDisposition::defaultHandling:
            break;
    }
    return platform::URLSessionAuthChallengeDisposition::performDefaultHandling;
}

}  // namespace codrel
