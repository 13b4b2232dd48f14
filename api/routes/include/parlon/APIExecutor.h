#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codrel/DefaultDispatcher.h"
#include "codrel/ExecutorConfiguration.h"
#include "codrel/MessageResponse.h"
#include "parlon/APIEndPoint.h"
#include "parlon/APIv2Endpoint.h"
#include "parlon/Account.h"
#include "parlon/AccountAuthenticationToken.h"
#include "parlon/AppVersion.h"
#include "parlon/ConfigsResponse.h"
#include "parlon/Credential.h"
#include "parlon/DNSGuard.h"
#include "parlon/DefaultValues.h"
#include "parlon/DeviceMetadata.h"
#include "parlon/EmptyResponse.h"
#include "parlon/Event.h"
#include "parlon/ExecutorState.h"
#include "parlon/IdentityResponse.h"
#include "parlon/Location.h"
#include "parlon/LocationAddress.h"
#include "parlon/LocationResponse.h"
#include "parlon/LocationTimestamp.h"
#include "parlon/ProxyServer.h"
#include "parlon/Region.h"
#include "parlon/ServerConfigType.h"
#include "parlon/SubscriptionData.h"
#include "parlon/UpdateInfo.h"
#include "parlon/VPNServer.h"
#include "platform/error/Error.h"

namespace parlon {

// The dispatchers of the two API versions, replaced together.
struct APIDispatchers {
    std::shared_ptr<codrel::DefaultDispatcher<APIEndPoint>> first;
    std::shared_ptr<codrel::DefaultDispatcher<APIv2Endpoint>> second;
};

// Sends every API route: one method per route, each building the route, handing it to the
// dispatcher of its API version and returning the started task. Keeps no request state, never
// retries, maps or logs. The dispatchers may be replaced while other threads send: each call
// takes its own reference.
class APIExecutor : public ExecutorState<APIDispatchers> {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    using Dispatcher = codrel::DefaultDispatcher<APIEndPoint>;
    using DispatcherV2 = codrel::DefaultDispatcher<APIv2Endpoint>;

    // Builds both dispatchers for the configuration's domain; a domain that is not an http(s)
    // URL gives `malformedURL` ("Wrong api string").
    static std::expected<std::shared_ptr<APIExecutor>, platform::Error> create(
        const codrel::ExecutorConfiguration& configuration, const DeviceMetadata& metadata);

    APIExecutor(Private, codrel::TextDictionary metadata, std::optional<std::string> userAgent,
                codrel::PinningMode pinningMode);
    virtual ~APIExecutor() = default;

    std::shared_ptr<Dispatcher> dispatcher() const;
    void setDispatcher(std::shared_ptr<Dispatcher> dispatcher);
    std::shared_ptr<DispatcherV2> dispatcherV2() const;
    void setDispatcherV2(std::shared_ptr<DispatcherV2> dispatcher);

    // Replaces both dispatchers with ones for the domain (/api/ and /api/v2), or neither: a
    // domain that does not build keeps the working pair and gives the error. Started requests
    // finish against the old domain.
    std::expected<void, platform::Error> updateDispatchers(std::string_view apiDomain);

    virtual Task fetchLocations(const std::string& token, Completion<std::vector<Location>> completion,
                                ErrorHandler errorHandler);
    virtual Task fetchLocationsCategories(const std::string& token,
                                          Completion<std::shared_ptr<const LocationResponse>> completion,
                                          ErrorHandler errorHandler);
    virtual Task fetchLocationsAddress(const std::string& token,
                                       Completion<std::vector<LocationAddress>> completion,
                                       ErrorHandler errorHandler);
    virtual Task locationsLastChange(const std::string& token, Completion<LocationTimestamp> completion,
                                     ErrorHandler errorHandler);
    virtual Task fetchOptimalLocation(const std::string& token, Completion<Region> completion,
                                      ErrorHandler errorHandler);
    virtual Task obtainVPNServer(const std::string& region, const std::string& protocol, int type,
                                 const std::string& token, Completion<VPNServer> completion,
                                 ErrorHandler errorHandler);
    virtual Task obtainProxyServer(const std::string& region, const std::string& protocol, int type,
                                   const std::string& token, Completion<ProxyServer> completion,
                                   ErrorHandler errorHandler);
    virtual Task obtainWireGuardServer(const std::string& region, const std::string& protocol, int type,
                                       const std::string& publicKey, const std::string& token,
                                       Completion<VPNServer> completion, ErrorHandler errorHandler);
    virtual Task me(const std::string& token, Completion<IdentityResponse> completion,
                    ErrorHandler errorHandler);
    // No token: the body is the device metadata alone.
    virtual Task obtainUpdateLinks(Completion<UpdateInfo> completion, ErrorHandler errorHandler);
    // The completion may be absent.
    virtual Task alive(const std::string& token, Completion<codrel::MessageResponse> completion,
                       ErrorHandler errorHandler);
    virtual Task setupDeviceToken(const std::string& deviceToken, const std::string& token,
                                  Completion<codrel::MessageResponse> completion, ErrorHandler errorHandler);
    // The answer's header fields carry the polling interval.
    virtual Task fetchEvents(const std::string& token, Completion<std::vector<Event>> completion,
                             ErrorHandler errorHandler);
    // The completion may be absent.
    virtual Task completeEvents(const std::vector<std::int64_t>& ids, const std::string& token,
                                Completion<codrel::MessageResponse> completion, ErrorHandler errorHandler);
    virtual Task accountAuthenticationToken(const std::string& token,
                                            Completion<AccountAuthenticationToken> completion,
                                            ErrorHandler errorHandler);
    // No token.
    virtual Task checkAvailability(Completion<EmptyResponse> completion, ErrorHandler errorHandler);
    virtual Task defaults(const std::string& token, Completion<DefaultValues> completion,
                          ErrorHandler errorHandler);
    virtual Task currentSubscription(const std::string& token, Completion<SubscriptionData> completion,
                                     ErrorHandler errorHandler);
    virtual Task account(const std::string& token, Completion<Account> completion, ErrorHandler errorHandler);
    virtual Task version(const std::string& token, Completion<AppVersion> completion,
                         ErrorHandler errorHandler);
    virtual Task credential(const std::string& token, Completion<Credential> completion,
                            ErrorHandler errorHandler);
    virtual Task obtainDNSGuardDomains(const std::string& token, Completion<DNSGuard> completion,
                                       ErrorHandler errorHandler);
    virtual Task obtainConfigs(const std::vector<ServerConfigType>& types, const std::string& token,
                               Completion<ConfigsResponse> completion, ErrorHandler errorHandler);

private:
    template <class T>
    Task send(const APIEndPoint& route, Completion<T> completion, ErrorHandler errorHandler);
    template <class T>
    Task send(const APIv2Endpoint& route, Completion<T> completion, ErrorHandler errorHandler);
};

}  // namespace parlon
