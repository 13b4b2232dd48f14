#pragma once

#include "platform/bundle/ScopedMainBundle.h"
#include "testbed/TempDir.h"
#include "testbed/TestCertificateAuthority.h"

namespace testbed {

// For one scope, the main bundle ships exactly the authority's intermediate (DER), so that
// configurations pinned to the fake backend's host trust its chain and no other.
class PinnedBackendBundle {
public:
    explicit PinnedBackendBundle(const TestCertificateAuthority& authority);

private:
    TempDir resources_;
    platform::ScopedMainBundle scope_;
};

}  // namespace testbed
