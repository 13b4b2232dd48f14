#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codrel/DefaultDispatcher.h"
#include "codrel/ExecutorConfiguration.h"
#include "codrel/SuccessResponseWrapper.h"
#include "parlon/AnalyticsEndpoint.h"
#include "parlon/AnalyticsEvent.h"
#include "parlon/DeviceMetadata.h"
#include "parlon/ExecutorState.h"
#include "platform/error/Error.h"

namespace parlon {

// Sends analytics events to the analytics host, with the device's properties in every body and
// no token. The dispatcher is replaced when the domains change (`makeDispatcher`,
// `setDispatcher`); a call already started finishes on the old host.
class AnalyticsExecutor : public ExecutorState<std::shared_ptr<codrel::DefaultDispatcher<AnalyticsEndpoint>>> {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    using Dispatcher = codrel::DefaultDispatcher<AnalyticsEndpoint>;
    // The texts of the answer's "data", or none.
    using SendCompletion = codrel::SuccessResponseWrapper::Handler;

    // For the configuration's domain; a domain that is not an http(s) URL gives `malformedURL`
    // ("Wrong api string"). The user agent is kept but never sent.
    static std::expected<std::shared_ptr<AnalyticsExecutor>, platform::Error> create(
        const codrel::ExecutorConfiguration& configuration, const DeviceMetadata& metadata);

    AnalyticsExecutor(Private, codrel::TextDictionary metadata, std::optional<std::string> userAgent,
                      std::shared_ptr<Dispatcher> dispatcher, codrel::PinningMode pinningMode);
    virtual ~AnalyticsExecutor() = default;

    std::shared_ptr<Dispatcher> dispatcher() const { return dispatchers_.get(); }
    void setDispatcher(std::shared_ptr<Dispatcher> dispatcher) { dispatchers_.exchange(std::move(dispatcher)); }

    // A dispatcher for another analytics domain with this executor's pinning mode; the caller
    // refuses the domain on an error.
    std::expected<std::shared_ptr<Dispatcher>, platform::Error> makeDispatcher(std::string_view domain) const;

    virtual Task send(AnalyticsEvent event, const AnalyticsProperties& eventProperties,
                      const AnalyticsProperties& userProperties, SendCompletion completion,
                      ErrorHandler errorHandler);
};

}  // namespace parlon
