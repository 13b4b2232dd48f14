#pragma once

#include "testbed/TestServer.h"

namespace testbed {

// A plain-HTTP test server.
class HttpTestServer : public TestServer {
public:
    HttpTestServer();
};

}  // namespace testbed
