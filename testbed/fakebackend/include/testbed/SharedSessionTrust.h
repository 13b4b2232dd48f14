#pragma once

#include "testbed/TestCertificateAuthority.h"

namespace testbed {

// Makes the process's shared URL session trust the authority's root, as a deployment's trusts
// the system's. Call once per process, before anything uses the shared session (a fatal stop
// afterwards); the authority must outlive every request.
void trustInSharedSession(const TestCertificateAuthority& authority);

}  // namespace testbed
