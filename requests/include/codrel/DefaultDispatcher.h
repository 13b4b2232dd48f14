#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <utility>

#include "codrel/DefaultResolver.h"
#include "codrel/EndPoint.h"
#include "codrel/NetworkConfigurable.h"
#include "codrel/RequestBuilding.h"
#include "codrel/ResponseHandlers.h"
#include "platform/base/Guarded.h"
#include "platform/urlsession/URLSession.h"
#include "platform/urlsession/URLSessionTask.h"

namespace codrel {

// Sends the routes of one type to one configuration's host and resolves every finished task
// into exactly one handler call, on the session's callback queue (never the caller's thread,
// except for a request that cannot be built: its error arrives before `dispatch` returns, and
// there is no task). Any thread may dispatch; a dispatcher may serve any number of requests at
// once.
template <std::derived_from<EndPoint> Route>
class DefaultDispatcher {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    using EndPointType = Route;
    using ResponseResolverType = DefaultResolver;
    using TaskPtr = std::shared_ptr<platform::URLSessionTask>;

    static std::shared_ptr<DefaultDispatcher> create(std::shared_ptr<NetworkConfigurable> configuration) {
        return std::make_shared<DefaultDispatcher>(Private(), std::move(configuration));
    }
    DefaultDispatcher(Private, std::shared_ptr<NetworkConfigurable> configuration)
        : configuration_(std::move(configuration)) {}
    virtual ~DefaultDispatcher() = default;

    std::shared_ptr<NetworkConfigurable> configuration() const { return configuration_.get(); }
    void setConfiguration(std::shared_ptr<NetworkConfigurable> configuration) {
        configuration_.set(std::move(configuration));
    }

    // The configuration's session, read anew on each access.
    std::shared_ptr<platform::URLSession> session() const {
        return configuration()->sessionProvider()->session();
    }
    bool shouldUseCompletion() const { return session()->delegate() == nullptr; }

    // A decoded `T`, or the error with the error body decoded as `E`.
    template <class T, class E>
    TaskPtr dispatch(const EndPointType& route, SuccessHandler<T> successHandler,
                     ErrorBodyHandler<E> errorHandler) {
        return start(route, withoutBody(errorHandler), resolution(std::move(successHandler), errorHandler));
    }

    // A decoded `T`, or the error.
    template <class T>
    TaskPtr dispatch(const EndPointType& route, SuccessHandler<T> successHandler, ErrorHandler errorHandler) {
        return start(route, errorHandler, resolution(std::move(successHandler), errorHandler));
    }

    // The body as received, or the error.
    TaskPtr dispatch(const EndPointType& route, RawSuccessHandler successHandler, ErrorHandler errorHandler) {
        return start(route, errorHandler,
                     [successHandler = std::move(successHandler), errorHandler](
                         std::optional<Bytes> data, std::optional<platform::HTTPURLResponse> response,
                         std::optional<platform::Error> error) {
                         ResponseResolverType::resolveRaw(data, response, error, successHandler,
                                                          errorHandler);
                     });
    }

protected:
    // How the caller's handlers are wrapped, from the inside out: the success and error
    // handlers go into a `resolution`, which decodes the answer and calls exactly one of them;
    // that resolution is the completion handler of the task, which the session calls once when
    // the task ends. A request that cannot be built has no task: its error goes straight to the
    // error handler (through `withoutBody` for the form whose error handler takes a body).
    using Completion = platform::URLSessionTask::CompletionHandler;

    // A task's completion that resolves its answer for the handlers of one dispatch.
    template <class T, class E>
    static Completion resolution(SuccessHandler<T> successHandler, ErrorBodyHandler<E> errorHandler) {
        return [successHandler = std::move(successHandler), errorHandler = std::move(errorHandler)](
                   std::optional<Bytes> data, std::optional<platform::HTTPURLResponse> response,
                   std::optional<platform::Error> error) {
            ResponseResolverType::template resolve<T, E>(data, response, error, successHandler, errorHandler);
        };
    }
    template <class T>
    static Completion resolution(SuccessHandler<T> successHandler, ErrorHandler errorHandler) {
        return [successHandler = std::move(successHandler), errorHandler = std::move(errorHandler)](
                   std::optional<Bytes> data, std::optional<platform::HTTPURLResponse> response,
                   std::optional<platform::Error> error) {
            ResponseResolverType::template resolve<T>(data, response, error, successHandler, errorHandler);
        };
    }

    // For an error found before any request: no body and no headers.
    template <class E>
    static ErrorHandler withoutBody(ErrorBodyHandler<E> errorHandler) {
        return [errorHandler = std::move(errorHandler)](platform::Error error) {
            if (errorHandler) errorHandler(std::move(error), std::nullopt, std::nullopt);
        };
    }

private:
    // Every task carries its own completion, also on a session with a delegate: each answer is
    // resolved once, after its task has ended, and never reaches another dispatch's handlers.
    TaskPtr start(const EndPointType& route, const ErrorHandler& buildFailed, Completion completion) {
        const auto configuration = this->configuration();
        auto request = makeURLRequest(route, *configuration);
        if (!request) {
            if (buildFailed) buildFailed(std::move(request.error()));
            return nullptr;
        }
        auto task =
            configuration->sessionProvider()->session()->dataTask(std::move(*request), std::move(completion));
        task->resume();
        return task;
    }

    platform::Guarded<std::shared_ptr<NetworkConfigurable>> configuration_;
};

}  // namespace codrel
