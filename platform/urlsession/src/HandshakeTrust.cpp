#include "HandshakeTrust.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "TaskAccess.h"
#include "Transfer.h"
#include "URLSessionEngine.h"
#include "platform/urlsession/ServerTrust.h"
#include "platform/urlsession/ServerTrustPolicy.h"

namespace platform::detail {

namespace {

using Disposition = URLSessionAuthChallengeDisposition;
using Verdict = TrustOutcome::Verdict;

// What the verify callback needs, owned by the SSL_CTX it is attached to: a connection (and
// its context) can outlive the transfer that opened it.
struct HandshakeContext {
    std::string host;
    int port = 0;
    std::shared_ptr<const TrustAnchors> anchors;
    std::shared_ptr<const ServerTrustPolicy> policy;
    std::weak_ptr<URLSessionEngine> engine;
    std::weak_ptr<TrustOutcome> outcome;
    std::chrono::milliseconds challengeBound{0};
};

void freeContext(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<HandshakeContext*>(pointer);
}

int contextIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeContext);
    return index;
}

bool refuses(Disposition disposition) {
    return disposition == Disposition::cancelAuthenticationChallenge ||
           disposition == Disposition::rejectProtectionSpace;
}

Verdict judge(const HandshakeContext& context, const std::shared_ptr<const ServerTrust>& trust) {
    const Disposition byRequest =
        context.policy ? context.policy->evaluate(*trust) : Disposition::performDefaultHandling;
    if (refuses(byRequest)) {
        return Verdict::refused;
    }
    bool standardNeeded = byRequest == Disposition::performDefaultHandling;
    if (auto engine = context.engine.lock(); engine && engine->hasDelegate()) {
        URLAuthenticationChallenge challenge;
        challenge.protectionSpace.host = context.host;
        challenge.protectionSpace.port = context.port;
        challenge.protectionSpace.protocol = "https";
        challenge.protectionSpace.authenticationMethod = std::string(kURLAuthenticationMethodServerTrust);
        challenge.protectionSpace.serverTrust = trust;
        const Disposition byDelegate = engine->askDelegate(challenge, context.challengeBound);
        if (refuses(byDelegate)) {
            return Verdict::refused;
        }
        standardNeeded = standardNeeded || byDelegate == Disposition::performDefaultHandling;
    }
    if (!standardNeeded) {
        return Verdict::accepted;
    }
    return trust->passesStandardEvaluation() ? Verdict::accepted : Verdict::untrusted;
}

int verifyPeer(X509_STORE_CTX* storeContext, void* argument) {
    const auto& context = *static_cast<const HandshakeContext*>(argument);
    auto trust = ServerTrust::fromHandshake(context.host, X509_STORE_CTX_get0_cert(storeContext),
                                            X509_STORE_CTX_get0_untrusted(storeContext), context.anchors);
    const Verdict verdict = judge(context, trust);
    if (auto outcome = context.outcome.lock()) {
        outcome->verdict = verdict;
    }
    if (verdict == Verdict::accepted) {
        X509_STORE_CTX_set_error(storeContext, X509_V_OK);
        return 1;
    }
    X509_STORE_CTX_set_error(storeContext, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

}  // namespace

CURLcode installHandshakeTrust(CURL* easy, void* sslContext, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    auto* ssl = static_cast<SSL_CTX*>(sslContext);
    const auto& anchors = transfer.engine.anchors();
    if (!anchors) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    // The host of this hop: after a redirect the transfer connects elsewhere.
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    const std::optional<URL> url = effective != nullptr ? URL::parse(effective) : std::nullopt;
    const URL& hop = url ? *url : transfer.currentURL;

    auto context = std::make_unique<HandshakeContext>();
    context->host = hop.host();
    context->port = hop.effectivePort();
    context->anchors = *anchors;
    context->policy = transfer.task->originalRequest().serverTrustPolicy();
    context->engine = transfer.engine.weak_from_this();
    context->outcome = transfer.trust;
    const double seconds = std::max(transfer.task->originalRequest().timeoutInterval().count(), 0.001);
    context->challengeBound = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));

    const int index = contextIndex();
    delete static_cast<HandshakeContext*>(SSL_CTX_get_ex_data(ssl, index));
    if (SSL_CTX_set_ex_data(ssl, index, context.get()) != 1) {
        return CURLE_SSL_CONNECT_ERROR;
    }
    SSL_CTX_set_cert_verify_callback(ssl, &verifyPeer, context.release());
    return CURLE_OK;
}

}  // namespace platform::detail
