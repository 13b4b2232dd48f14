#pragma once

#include "testbed/TestCertificateAuthority.h"
#include "testbed/TestServer.h"

namespace testbed {

// An HTTPS test server presenting a chain of the throw-away authority: by default its leaf for
// 127.0.0.1 and localhost together with the intermediate.
class TlsTestServer : public TestServer {
public:
    explicit TlsTestServer(const TestCertificateAuthority& authority);
    explicit TlsTestServer(const TestServerIdentity& identity);
};

}  // namespace testbed
