/*
 * Sends analytics events through a dispatcher made for one domain and one pinning mode. create()
 * and makeDispatcher() share the same helper, so a dispatcher for another domain is configured
 * like the first. send() turns the event into an endpoint and wraps the caller's two handlers for
 * the dispatcher's response types.
 */
#include "parlon/AnalyticsExecutor.h"

#include "codrel/ErrorShell.h"
#include "codrel/ErrorWrapper.h"
#include "codrel/SuccessResponse.h"
#include "parlon/AnalyticsConfiguration.h"

namespace parlon {

namespace {

std::expected<std::shared_ptr<AnalyticsExecutor::Dispatcher>, platform::Error> analyticsDispatcherFor(
    std::string_view domain, codrel::PinningMode pinningMode) {
    // Only the configuration can fail here; its error goes back to the caller and no dispatcher is
    // made.
    auto configuration = AnalyticsConfiguration::create(domain, std::move(pinningMode));
    if (!configuration) return std::unexpected(std::move(configuration.error()));
    return AnalyticsExecutor::Dispatcher::create(std::move(*configuration));
}

}  // namespace

std::expected<std::shared_ptr<AnalyticsExecutor>, platform::Error> AnalyticsExecutor::create(
    const codrel::ExecutorConfiguration& configuration, const DeviceMetadata& metadata) {
    auto dispatcher = analyticsDispatcherFor(configuration.domain, configuration.pinningMode);
    if (!dispatcher) return std::unexpected(std::move(dispatcher.error()));
    // The device metadata is built once, here. Events sent later carry these values, even if the
    // device's state has changed since.
    return std::make_shared<AnalyticsExecutor>(Private(), metadata.build(), configuration.userAgent,
                                               std::move(*dispatcher), configuration.pinningMode);
}

AnalyticsExecutor::AnalyticsExecutor(Private, codrel::TextDictionary metadata,
                                     std::optional<std::string> userAgent, std::shared_ptr<Dispatcher> dispatcher,
                                     codrel::PinningMode pinningMode)
    : ExecutorState(std::move(metadata), std::move(userAgent), std::move(pinningMode), std::move(dispatcher)) {}

std::expected<std::shared_ptr<AnalyticsExecutor::Dispatcher>, platform::Error> AnalyticsExecutor::makeDispatcher(
    std::string_view domain) const {
    // Uses the pinning mode stored at creation, so a change of domain keeps the same pinning.
    return analyticsDispatcherFor(domain, pinningMode());
}

AnalyticsExecutor::Task AnalyticsExecutor::send(AnalyticsEvent event, const AnalyticsProperties& eventProperties,
                                                const AnalyticsProperties& userProperties,
                                                SendCompletion completion, ErrorHandler errorHandler) {
    // The stored metadata becomes the endpoint's device properties, which end up at the top level
    // of the body.
    const AnalyticsEndpoint endpoint(event, eventProperties, userProperties, metadata());
    return dispatcher()->dispatch<codrel::SuccessResponse, codrel::ErrorShell>(
        endpoint, codrel::SuccessResponseWrapper::wrap(std::move(completion)),
        codrel::ErrorWrapper::wrap(std::move(errorHandler)));
}

}  // namespace parlon
