/*
 * Runs the shared test server over plain HTTP with an httplib::Server.
 */
#include "testbed/HttpTestServer.h"

#include "TestServerCore.h"

namespace testbed {

HttpTestServer::HttpTestServer()
    : TestServer("http", std::make_unique<detail::TestServerCore>(std::make_unique<httplib::Server>())) {}

}  // namespace testbed
