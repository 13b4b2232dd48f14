/*
 * Asks one URL for its headers with a HEAD request and hands on the date found there. An answer
 * without a "Date" header still completes with an output, one that holds no date; a failed request
 * or an unreadable date completes with none.
 */
#include "parlon/DateExecutor.h"

#include "parlon/ExceptionHandlerProxy.h"
#include "parlon/URLNetworkConfiguration.h"

namespace parlon {

namespace {

nlohmann::json headerDictionary(const platform::HTTPHeaders& headers) {
    auto dictionary = nlohmann::json::object();
    for (const auto& field : headers.merged()) dictionary[field.name] = field.value;
    return dictionary;
}

}  // namespace

std::expected<std::shared_ptr<DateExecutor>, platform::Error> DateExecutor::create(std::string_view url) {
    auto configuration = URLNetworkConfiguration::create(url);
    if (!configuration) return std::unexpected(std::move(configuration.error()));
    return std::make_shared<DateExecutor>(Private(), Dispatcher::create(std::move(*configuration)));
}

void DateExecutor::fetchDate(Completion completion) {
    // The success and the error handler both need the completion, so they share one copy of it.
    auto shared = std::make_shared<Completion>(std::move(completion));
    dispatcher_->dispatch(
        HeadEndPoint{},
        codrel::RawSuccessHandler([shared](std::optional<codrel::Bytes>, codrel::HeaderFields headers) {
            auto output = DateOutput::from(headers);
            if (!output) {
                // An unreadable date is reported along with all the headers received, while a
                // failed request below is not reported here.
                ExceptionHandlerProxy::shared()->handle(output.error(), {{"data", headerDictionary(headers)}});
                (*shared)(std::nullopt);
                return;
            }
            (*shared)(std::move(*output));
        }),
        codrel::ErrorHandler([shared](platform::Error) { (*shared)(std::nullopt); }));
}

}  // namespace parlon
