#pragma once

#include "testbed/TestCertificateAuthority.h"

namespace testbed {

// Makes the process's shared URL session trust the authority's root, as a deployment's trusts
// the system's. Call once per process, before anything uses the shared session (a fatal stop
// afterwards); the authority must outlive every request.
void trustInSharedSession(const TestCertificateAuthority& authority);

// One throw-away authority per process, made and trusted by the shared session on first use.
// A test executable that reaches the shared session calls it before its first test (a global
// test environment), so that nothing uses the session before it trusts the authority.
const TestCertificateAuthority& sharedSessionAuthority();

}  // namespace testbed
