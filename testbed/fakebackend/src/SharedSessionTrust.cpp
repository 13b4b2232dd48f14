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

const TestCertificateAuthority& sharedSessionAuthority() {
    static const auto* const instance = [] {
        auto* made = new TestCertificateAuthority();
        trustInSharedSession(*made);
        return made;
    }();
    return *instance;
}

}  // namespace testbed
