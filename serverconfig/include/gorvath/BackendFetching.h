#pragma once

#include "gorvath/BackendResult.h"
#include "parlon/Credential.h"
#include "parlon/DNSGuard.h"

namespace gorvath {

// The two backend fetches the lookups and the DNS guardian ask of the data fetcher, which runs
// them through the backend client's access protocols. Completions run on the thread that
// delivers the backend's answer, never inside the call; a fetcher that is gone by then calls
// nothing.

// Fetches the VPN credential and stores it (see CredentialStore) before passing it on.
class CredentialObtaining {
public:
    virtual ~CredentialObtaining() = default;
    virtual void obtainCredential(BackendCompletion<parlon::Credential> completion) = 0;
};

// Fetches the DNS-guard list.
class DNSGuardFetching {
public:
    virtual ~DNSGuardFetching() = default;
    virtual void obtainDNSGuardDomains(BackendCompletion<parlon::DNSGuard> completion) = 0;
};

}  // namespace gorvath
