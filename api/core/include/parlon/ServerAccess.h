/*
 * Declares the calls that ask for server data, each handing its outcome to a completion and
 * returning the identity that the inherited cancel takes. No call has a token parameter, so the
 * implementation must supply it. The base is virtual so that a class that also implements
 * SubscriptionAccess has one cancel to override.
 */
#pragma once

#include <string>
#include <vector>

#include "parlon/AccessCompletion.h"
#include "parlon/ConfigsResponse.h"
#include "parlon/DNSGuard.h"
#include "parlon/ProxyServer.h"
#include "parlon/RequestsCancellable.h"
#include "parlon/ServerConfigType.h"
#include "parlon/VPNServer.h"

namespace parlon {

// Servers of a region by protocol, the server configurations and the DNS-guard list, signed with
// the access token.
class ServerAccess : public virtual RequestsCancellable {
public:
    ~ServerAccess() override = default;

    virtual RequestId obtainVPNServer(const std::string& region, const std::string& protocol, int type,
                                      AccessCompletion<VPNServer> completion) = 0;
    virtual RequestId obtainConfigs(const std::vector<ServerConfigType>& types,
                                    AccessCompletion<ConfigsResponse> completion) = 0;
    virtual RequestId obtainProxyServer(const std::string& region, const std::string& protocol, int type,
                                        AccessCompletion<ProxyServer> completion) = 0;
    // Answers with the same type as obtainVPNServer; the caller keeps the private key matching
    // publicKey, since this call does not receive it.
    virtual RequestId obtainWireGuardServer(const std::string& region, const std::string& protocol, int type,
                                            const std::string& publicKey,
                                            AccessCompletion<VPNServer> completion) = 0;
    virtual RequestId obtainDNSGuardDomains(AccessCompletion<DNSGuard> completion) = 0;
};

}  // namespace parlon
