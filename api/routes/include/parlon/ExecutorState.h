#pragma once

#include <optional>
#include <string>
#include <utility>

#include "codrel/EndPoint.h"
#include "codrel/PinningMode.h"
#include "parlon/ExecutorHandlers.h"
#include "platform/base/Guarded.h"

namespace parlon {

// What both executors share: the handler shapes of their methods, and the state that callers may
// change while other threads send. Each value has its own lock and every call reads its own copy;
// `Dispatchers` is replaced as a whole, so a call never sees half of a domain change.
template <class Dispatchers>
class ExecutorState {
public:
    template <class T>
    using Completion = ExecutorCompletion<T>;
    using ErrorHandler = ExecutorErrorHandler;
    using Task = ExecutorTask;

    ExecutorState(const ExecutorState&) = delete;
    ExecutorState& operator=(const ExecutorState&) = delete;

    // The device metadata (with the device identifier for authorization), flattened; read at the time of each
    // call that carries it.
    codrel::TextDictionary metadata() const { return metadata_.get(); }
    void setMetadata(codrel::TextDictionary metadata) { metadata_.set(std::move(metadata)); }
    const std::optional<std::string>& userAgent() const { return userAgent_; }
    // Given to the configurations the executor builds from now on.
    codrel::PinningMode pinningMode() const { return pinningMode_.get(); }
    void setPinningMode(codrel::PinningMode pinningMode) { pinningMode_.set(std::move(pinningMode)); }

protected:
    ExecutorState(codrel::TextDictionary metadata, std::optional<std::string> userAgent,
                  codrel::PinningMode pinningMode, Dispatchers dispatchers)
        : dispatchers_(std::move(dispatchers)),
          userAgent_(std::move(userAgent)),
          metadata_(std::move(metadata)),
          pinningMode_(std::move(pinningMode)) {}
    ~ExecutorState() = default;

    // Replaced with `exchange`, so that the old dispatchers are released outside the lock.
    platform::Guarded<Dispatchers> dispatchers_;

private:
    const std::optional<std::string> userAgent_;
    platform::Guarded<codrel::TextDictionary> metadata_;
    platform::Guarded<codrel::PinningMode> pinningMode_;
};

}  // namespace parlon
