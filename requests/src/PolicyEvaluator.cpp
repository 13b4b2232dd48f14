#include "codrel/PolicyEvaluator.h"

#include "TrustEvaluation.h"
#include "platform/dispatch/DispatchQueue.h"

namespace codrel {

std::shared_ptr<PolicyEvaluator> PolicyEvaluator::create(std::string domain,
                                                         std::shared_ptr<const platform::ServerTrust> trust) {
    return std::make_shared<PolicyEvaluator>(Private(), std::move(domain), std::move(trust));
}

PolicyEvaluator::PolicyEvaluator(Private, std::string domain,
                                 std::shared_ptr<const platform::ServerTrust> trust)
    : domain_(std::move(domain)), trust_(std::move(trust)) {}

bool PolicyEvaluator::evaluate() const { return trust_ && detail::passesTrustEvaluation(*trust_, domain_); }

void PolicyEvaluator::evaluate(std::function<void(bool)> completion) {
    // The work keeps the evaluator until the result is handed over, so that the completion
    // runs once whoever else lets go; it hands over without waiting, so that whoever waits on
    // the main thread for a request never holds up a decision.
    platform::DispatchQueue::global()->async([self = shared_from_this(), completion = std::move(completion)] {
        const bool result = self->evaluate();
        if (!completion) return;
        platform::DispatchQueue::main()->async([completion, result] { completion(result); });
    });
}

std::expected<bool, platform::Error> PolicyEvaluator::evaluate(const SSLPolicy& policy) const {
    if (!trust_) return false;
    return detail::evaluateSSLPolicy(*trust_, policy.host);
}

bool PolicyEvaluator::validate(const PinningMode& mode) const {
    return validate(mode, mainBundleCertificates());
}

bool PolicyEvaluator::validate(const PinningMode& mode, const ShippedCertificates& shipped) const {
    if (mode.isNone()) return true;
    return trust_ && detail::chainContainsShipped(*trust_, shipped);
}

std::vector<CertificateData> PolicyEvaluator::serverCertificates() const {
    return trust_ ? detail::serverCertificates(*trust_) : std::vector<CertificateData>();
}

}  // namespace codrel
