#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "codrel/DefaultDispatcher.h"
#include "parlon/DateOutput.h"
#include "parlon/HeadEndPoint.h"
#include "platform/error/Error.h"

namespace parlon {

// Asks one time source for its date with a HEAD request, on the shared session, unpinned.
class DateExecutor {
    struct Private {
        explicit Private() = default;
    };

public:
    using Dispatcher = codrel::DefaultDispatcher<HeadEndPoint>;
    // The answer's date (absent without a "Date" header), or none when the source gave nothing.
    using Completion = std::function<void(std::optional<DateOutput>)>;

    // A text that is not an absolute http(s) URL gives `malformedURL` ("Wrong url string").
    static std::expected<std::shared_ptr<DateExecutor>, platform::Error> create(std::string_view url);

    DateExecutor(Private, std::shared_ptr<Dispatcher> dispatcher) : dispatcher_(std::move(dispatcher)) {}

    const std::shared_ptr<Dispatcher>& dispatcher() const { return dispatcher_; }

    // Calls the completion once, on the session's callback queue. A "Date" that does not read
    // is reported to the shared exception handler with the header fields under "data".
    void fetchDate(Completion completion);

private:
    const std::shared_ptr<Dispatcher> dispatcher_;
};

}  // namespace parlon
