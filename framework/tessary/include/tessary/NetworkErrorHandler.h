#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/error/Error.h"

namespace tessary {

// The one sink of failed network calls, made by the main application and handed to every
// module that calls the backend. The application installs what happens with a report; a
// handler that wants the error takes it, one that only reacts takes nothing. The handler runs
// on the reporting thread.
class NetworkErrorHandler {
    struct Private {
        explicit Private() = default;
    };

public:
    using Handler = std::function<void(const platform::Error&)>;

    static std::shared_ptr<NetworkErrorHandler> create();

    explicit NetworkErrorHandler(Private) {}

    void setHandler(Handler handler);
    void setHandler(std::function<void()> handler);

    // Hands the error to the installed handler; nothing happens without one.
    void report(const platform::Error& error);

private:
    std::mutex mutex_;
    Handler handler_;
};

}  // namespace tessary
