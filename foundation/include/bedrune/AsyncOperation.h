#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/Operation.h"

namespace bedrune {

// An operation whose work says when it is done: its block gets a finish closure, which may be
// called later and from any thread; the operation counts as executing until then. Work may also
// arrive after start() through run(). Every change of the two flags is announced as
// "isExecuting" or "isFinished" to the state observers (the operation queue among them).
class AsyncOperation : public platform::Operation {
public:
    using Finish = std::function<void()>;
    using AsyncCompletionBlock = std::function<void(Finish)>;

    // The block may be empty: the work then comes through run().
    static std::shared_ptr<AsyncOperation> create(AsyncCompletionBlock asyncCompletionBlock);

    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return internalExecuting_.load(); }
    bool isFinished() const override { return internalFinished_.load(); }

    // A finished operation stays as it is; a cancelled one finishes; otherwise it starts executing
    // and calls the block, if there is one, on the calling thread.
    void start() override;
    // Gives the operation its work when it has none: run at once when the operation was started
    // without work, by start() when it was not started yet; a cancelled operation that executes
    // finishes without it. A second call is ignored.
    virtual void run(std::function<void()> work);

protected:
    explicit AsyncOperation(AsyncCompletionBlock asyncCompletionBlock);

private:
    Finish finishClosure();
    void setExecuting(bool executing);
    void setFinished(bool finished);

    std::mutex mutex_;
    AsyncCompletionBlock internalAsyncCompletionBlock_;
    // Set by whichever of start() and run() takes the stored block, so that it runs once.
    bool blockTaken_ = false;
    std::atomic<bool> internalExecuting_{false};
    std::atomic<bool> internalFinished_{false};
};

}  // namespace bedrune
