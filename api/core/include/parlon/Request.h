#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "parlon/CancellableRequest.h"
#include "platform/error/Fatal.h"

namespace parlon {

namespace detail {
[[noreturn]] void requestWithoutHandler(RequestId id);
}

// A request whose run needs an `Input` (a token), or nothing for `Request<void>`. Its
// execution handler starts the call and returns the task; it is set once, right after the
// request is made and before anything can run it, and knows its request only by identity.
// A request may run any number of times; each run keeps its own task.
template <class Input>
class Request : public CancellableRequest {
public:
    using ExecutionHandler = std::function<ExecutorTask(const Input&)>;

    void setExecutionHandler(ExecutionHandler handler) { executionHandler_ = std::move(handler); }
    const ExecutionHandler& executionHandler() const { return executionHandler_; }

    // Runs the request with the input; running one without a handler is a programming error.
    void execute(const Input& input) {
        if (!executionHandler_) detail::requestWithoutHandler(id());
        setTask(executionHandler_(input));
    }

protected:
    Request() = default;

private:
    ExecutionHandler executionHandler_;
};

template <>
class Request<void> : public CancellableRequest {
public:
    using ExecutionHandler = std::function<ExecutorTask()>;

    void setExecutionHandler(ExecutionHandler handler) { executionHandler_ = std::move(handler); }
    const ExecutionHandler& executionHandler() const { return executionHandler_; }

    void execute() {
        if (!executionHandler_) detail::requestWithoutHandler(id());
        setTask(executionHandler_());
    }

protected:
    Request() = default;

private:
    ExecutionHandler executionHandler_;
};

// The six kinds share this shape: a final class with nothing of its own but `create`.
template <class Kind, class Input>
class RequestKind : public Request<Input> {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<Kind> create() { return std::make_shared<Kind>(Private()); }
    explicit RequestKind(Private) {}
};

}  // namespace parlon
