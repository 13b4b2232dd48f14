#pragma once

#include <expected>
#include <memory>
#include <string>

namespace parlon {
class NetworkEngine;
}

namespace testbed {

class FakeBackend;

// The real backend client over the fake backend, its secrets in memory, signed in as a test
// user (the backend needs a FakeTokenIssuer). Without the events feed, unless asked for.
std::expected<std::shared_ptr<parlon::NetworkEngine>, std::string> signedInEngine(FakeBackend& backend,
                                                                                  bool fetchesEvents = false);

}  // namespace testbed
