/*
 * Starts one request per call. A method copies its arguments into a route value, and the `send`
 * overload matching the route's class takes the current dispatcher of that API version and passes
 * it on with the handlers. Both dispatchers sit in one guarded value inherited from
 * `ExecutorState`: `updateDispatchers` replaces the pair, each setter only its own half. The
 * constructor leaves both empty, so `create` fills them before it hands out the executor.
 */
#include "parlon/APIExecutor.h"

#include "ExecutorDispatch.h"
#include "parlon/APIConfiguration.h"

namespace parlon {

using Api = APIEndPoint;
using ApiV2 = APIv2Endpoint;
using codrel::MessageResponse;

// Makes the executor first and its dispatchers second, so that the initial setup and later domain
// changes run through the same `updateDispatchers`. On an error the executor is dropped and only
// the error comes back.
std::expected<std::shared_ptr<APIExecutor>, platform::Error> APIExecutor::create(
    const codrel::ExecutorConfiguration& configuration, const DeviceMetadata& metadata) {
    // The metadata is flattened once, here; later changes reach requests only through
    // `setMetadata`.
    auto executor = std::make_shared<APIExecutor>(Private(), metadata.build(), configuration.userAgent,
                                                  configuration.pinningMode);
    if (auto updated = executor->updateDispatchers(configuration.domain); !updated) {
        return std::unexpected(std::move(updated.error()));
    }
    return executor;
}

// Public because `std::make_shared` has to call it; the protected `Private` tag keeps construction
// to this class and its subclasses. The empty braces leave both dispatchers null until
// `updateDispatchers` succeeds.
APIExecutor::APIExecutor(Private, codrel::TextDictionary metadata, std::optional<std::string> userAgent,
                         codrel::PinningMode pinningMode)
    : ExecutorState(std::move(metadata), std::move(userAgent), std::move(pinningMode), {}) {}

// Copies the pair under the lock and returns an owning pointer, so the caller's dispatcher
// outlives a replacement made in the meantime.
std::shared_ptr<APIExecutor::Dispatcher> APIExecutor::dispatcher() const { return dispatchers_.get().first; }

// Changes one half in place under the lock; reading the pair, editing the copy and storing it back
// could undo a concurrent change to the other half. After the swap the parameter holds the old
// dispatcher, which is therefore released after `with` has returned.
void APIExecutor::setDispatcher(std::shared_ptr<Dispatcher> dispatcher) {
    dispatchers_.with([&](APIDispatchers& both) { both.first.swap(dispatcher); });
}

std::shared_ptr<APIExecutor::DispatcherV2> APIExecutor::dispatcherV2() const {
    return dispatchers_.get().second;
}

// Works as `setDispatcher` does, for the second version; the first keeps its current host.
void APIExecutor::setDispatcherV2(std::shared_ptr<DispatcherV2> dispatcher) {
    dispatchers_.with([&](APIDispatchers& both) { both.second.swap(dispatcher); });
}

std::expected<void, platform::Error> APIExecutor::updateDispatchers(std::string_view apiDomain) {
    // Read once, so both configurations get the same mode even if `setPinningMode` runs between
    // the two builds.
    const auto mode = pinningMode();
    auto first = APIConfiguration::create(apiDomain, userAgent(), mode, false);
    if (!first) return std::unexpected(std::move(first.error()));
    // Both configurations must exist before anything is replaced: returning on this error discards
    // the first one and leaves the current pair in use.
    auto second = APIConfiguration::create(apiDomain, userAgent(), mode, true);
    if (!second) return std::unexpected(std::move(second.error()));
    // Two separate calls may still fall on either side of this exchange and go to different
    // domains.
    dispatchers_.exchange({Dispatcher::create(std::move(*first)), DispatcherV2::create(std::move(*second))});
    return {};
}

// `T` is deduced from the completion, so the calling method alone pairs a route with its model; a
// wrong pairing would compile. The pointer from `dispatcher()` lives until `detail::send` returns,
// so a replacement meanwhile cannot destroy the dispatcher in use.
template <class T>
APIExecutor::Task APIExecutor::send(const APIEndPoint& route, Completion<T> completion,
                                    ErrorHandler errorHandler) {
    return detail::send<T>(dispatcher(), route, std::move(completion), std::move(errorHandler),
                           "APIExecutor");
}

// Chosen by the route's class, which is why the methods below wrap their struct in `Api(...)` or
// `ApiV2(...)`: the wrapper decides the API version.
template <class T>
APIExecutor::Task APIExecutor::send(const APIv2Endpoint& route, Completion<T> completion,
                                    ErrorHandler errorHandler) {
    return detail::send<T>(dispatcherV2(), route, std::move(completion), std::move(errorHandler),
                           "APIExecutor");
}

APIExecutor::Task APIExecutor::fetchLocations(const std::string& token,
                                              Completion<std::vector<Location>> completion,
                                              ErrorHandler errorHandler) {
    // The route is a temporary holding its own copy of the token, and it lives until `send`
    // returns.
    return send(Api(Api::Location{token}), std::move(completion), std::move(errorHandler));
}

// The model arrives as a shared pointer to const, so several holders can keep one answer without
// changing it through that pointer.
APIExecutor::Task APIExecutor::fetchLocationsCategories(
    const std::string& token, Completion<std::shared_ptr<const LocationResponse>> completion,
    ErrorHandler errorHandler) {
    return send(Api(Api::LocationCategories{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::fetchLocationsAddress(const std::string& token,
                                                     Completion<std::vector<LocationAddress>> completion,
                                                     ErrorHandler errorHandler) {
    return send(Api(Api::LocationAddress{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::locationsLastChange(const std::string& token,
                                                   Completion<LocationTimestamp> completion,
                                                   ErrorHandler errorHandler) {
    return send(Api(Api::LocationLastChange{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::fetchOptimalLocation(const std::string& token, Completion<Region> completion,
                                                    ErrorHandler errorHandler) {
    return send(Api(Api::LocationOptimal{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::obtainVPNServer(const std::string& region, const std::string& protocol,
                                               int type, const std::string& token,
                                               Completion<VPNServer> completion, ErrorHandler errorHandler) {
    // The fields are filled by position, and region and protocol are both strings: swapping them
    // would compile and send a wrong body.
    return send(Api(Api::VPNServer{region, protocol, type, token}), std::move(completion),
                std::move(errorHandler));
}

APIExecutor::Task APIExecutor::obtainProxyServer(const std::string& region, const std::string& protocol,
                                                 int type, const std::string& token,
                                                 Completion<ProxyServer> completion,
                                                 ErrorHandler errorHandler) {
    // Sends the same body members as `obtainVPNServer`, but to "server/xi/" and with a different
    // model.
    return send(Api(Api::ProxyServer{region, protocol, type, token}), std::move(completion),
                std::move(errorHandler));
}

APIExecutor::Task APIExecutor::obtainWireGuardServer(const std::string& region, const std::string& protocol,
                                                     int type, const std::string& publicKey,
                                                     const std::string& token,
                                                     Completion<VPNServer> completion,
                                                     ErrorHandler errorHandler) {
    // Uses the same path and model as `obtainVPNServer`; the extra "publicKey" member sets the
    // request apart. Key and token must keep this order, or the token would land in the body and
    // the key in the header.
    return send(Api(Api::WireGuardServer{region, protocol, type, publicKey, token}), std::move(completion),
                std::move(errorHandler));
}

APIExecutor::Task APIExecutor::me(const std::string& token, Completion<IdentityResponse> completion,
                                  ErrorHandler errorHandler) {
    return send(Api(Api::Me{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::obtainUpdateLinks(Completion<UpdateInfo> completion,
                                                 ErrorHandler errorHandler) {
    // Copies the metadata as it is now; a later `setMetadata` affects the next call, not this one.
    return send(Api(Api::Repo{metadata()}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::alive(const std::string& token, Completion<MessageResponse> completion,
                                     ErrorHandler errorHandler) {
    return send(Api(Api::DeviceAlive{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::setupDeviceToken(const std::string& deviceToken, const std::string& token,
                                                Completion<MessageResponse> completion,
                                                ErrorHandler errorHandler) {
    // Two different tokens: the first identifies the device in the body, the last authorizes the
    // request in the header. Both are strings, so the compiler does not catch a swap.
    return send(Api(Api::DeviceToken{deviceToken, metadata(), token}), std::move(completion),
                std::move(errorHandler));
}

APIExecutor::Task APIExecutor::fetchEvents(const std::string& token,
                                           Completion<std::vector<Event>> completion,
                                           ErrorHandler errorHandler) {
    return send(Api(Api::Event{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::completeEvents(const std::vector<std::int64_t>& ids, const std::string& token,
                                              Completion<MessageResponse> completion,
                                              ErrorHandler errorHandler) {
    // An empty list is not filtered out here; it is sent as an empty "ids" array.
    return send(Api(Api::EventComplete{ids, token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::accountAuthenticationToken(const std::string& token,
                                                          Completion<AccountAuthenticationToken> completion,
                                                          ErrorHandler errorHandler) {
    return send(Api(Api::AccountAuthenticationToken{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::checkAvailability(Completion<EmptyResponse> completion,
                                                 ErrorHandler errorHandler) {
    // Needs neither a token nor metadata, so it can be called before any login.
    return send(Api(Api::CheckAvailability{}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::defaults(const std::string& token, Completion<DefaultValues> completion,
                                        ErrorHandler errorHandler) {
    // From here on the routes are `ApiV2` values and go through the second dispatcher.
    return send(ApiV2(ApiV2::Defaults{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::currentSubscription(const std::string& token,
                                                   Completion<SubscriptionData> completion,
                                                   ErrorHandler errorHandler) {
    return send(ApiV2(ApiV2::CurrentSubscription{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::account(const std::string& token, Completion<Account> completion,
                                       ErrorHandler errorHandler) {
    // `ApiV2::Account` is the route, while the `Account` in the completion is the decoded model;
    // `Credential` and `DNSGuard` below share names in the same way.
    return send(ApiV2(ApiV2::Account{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::version(const std::string& token, Completion<AppVersion> completion,
                                       ErrorHandler errorHandler) {
    return send(ApiV2(ApiV2::Version{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::credential(const std::string& token, Completion<Credential> completion,
                                          ErrorHandler errorHandler) {
    return send(ApiV2(ApiV2::Credential{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::obtainDNSGuardDomains(const std::string& token,
                                                     Completion<DNSGuard> completion,
                                                     ErrorHandler errorHandler) {
    return send(ApiV2(ApiV2::DNSGuard{token}), std::move(completion), std::move(errorHandler));
}

APIExecutor::Task APIExecutor::obtainConfigs(const std::vector<ServerConfigType>& types,
                                             const std::string& token, Completion<ConfigsResponse> completion,
                                             ErrorHandler errorHandler) {
    // The list is copied in the caller's order, with duplicates kept. This route names its token
    // field `accessToken`, unlike the other second-version routes.
    return send(ApiV2(ApiV2::Configs{types, token}), std::move(completion), std::move(errorHandler));
}

}  // namespace parlon
