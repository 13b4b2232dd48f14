#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "codrel/DefaultDispatcher.h"
#include "codrel/SessionDelegateWrapper.h"

namespace codrel {

inline constexpr std::string_view kHTTPBodyIsNilDomain = "HTTPBody is nil";
inline constexpr std::int64_t kHTTPBodyIsNilCode = 777;

// Sends a route's multipart form as an upload task. Its `dispatch` forms upload (they hide the
// inherited data-task forms, which stay reachable through `DefaultDispatcher`). Each upload is
// resolved once, after it has ended, through its own completion; progress comes from the
// provider's delegate wrapper, when there is one.
template <std::derived_from<EndPoint> Route>
class UploadDispatcher : public DefaultDispatcher<Route> {
    using Base = DefaultDispatcher<Route>;

public:
    using typename Base::EndPointType;
    using typename Base::ResponseResolverType;
    using typename Base::TaskPtr;
    using ProgressHandler = std::function<void(float)>;

    static std::shared_ptr<UploadDispatcher> create(std::shared_ptr<NetworkConfigurable> configuration) {
        return std::make_shared<UploadDispatcher>(typename Base::Private(), std::move(configuration));
    }
    UploadDispatcher(typename Base::Private token, std::shared_ptr<NetworkConfigurable> configuration)
        : Base(token, std::move(configuration)) {}

    ProgressHandler progressHandler() const { return progressHandler_.get(); }
    // Also hands the handler (or its absence) to the provider's delegate wrapper.
    void setProgressHandler(ProgressHandler handler) {
        if (const auto wrapper = this->configuration()->sessionProvider()->delegateWrapper()) {
            wrapper->setUploadProgressHandller(handler);
        }
        progressHandler_.set(std::move(handler));
    }

    template <class T, class E>
    TaskPtr dispatch(const EndPointType& route, SuccessHandler<T> onSuccess, ErrorBodyHandler<E> onError) {
        return upload(route, Base::withoutBody(onError), Base::resolution(std::move(onSuccess), onError));
    }

    template <class T>
    TaskPtr dispatch(const EndPointType& route, SuccessHandler<T> onSuccess, ErrorHandler onError) {
        return upload(route, onError, Base::resolution(std::move(onSuccess), onError));
    }

private:
    // Both roads give the task its own completion; a session with a delegate (the wrapper)
    // still reports progress, and needs a form to send.
    TaskPtr upload(const EndPointType& route, const ErrorHandler& failedAtOnce,
                   typename Base::Completion completion) {
        const auto configuration = this->configuration();
        auto request = makeMultipartURLRequest(route, *configuration);
        if (!request) {
            if (failedAtOnce) failedAtOnce(std::move(request.error()));
            return nullptr;
        }
        const auto session = configuration->sessionProvider()->session();
        auto body = request->httpBody();
        if (session->delegate() != nullptr && !body) {
            if (failedAtOnce) {
                failedAtOnce(
                    platform::Error(std::string(kHTTPBodyIsNilDomain), kHTTPBodyIsNilCode,
                                    "The operation couldn’t be completed. (HTTPBody is nil error 777.)"));
            }
            return nullptr;
        }
        auto task = session->uploadTask(std::move(*request), std::move(body), std::move(completion));
        task->resume();
        return task;
    }

    platform::Guarded<ProgressHandler> progressHandler_;
};

}  // namespace codrel
