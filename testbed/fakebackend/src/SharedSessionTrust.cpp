#include "testbed/SharedSessionTrust.h"

#include "platform/urlsession/URLSession.h"
#include "platform/urlsession/URLSessionConfiguration.h"

namespace testbed {

void trustInSharedSession(const TestCertificateAuthority& authority) {
    auto configuration = platform::URLSessionConfiguration::defaultConfiguration();
    configuration.setTrustAnchorFile(authority.root().pemPath.string());
    platform::URLSession::setSharedConfigurationForTesting(std::move(configuration));
}

}  // namespace testbed

namespace testbed {

// An object that ends with the process, so that its folder of keys goes with it.
const TestCertificateAuthority& sharedSessionAuthority() {
    static const TestCertificateAuthority instance;
    static const bool trusted = [] {
        trustInSharedSession(instance);
        return true;
    }();
    (void)trusted;
    return instance;
}

}  // namespace testbed
