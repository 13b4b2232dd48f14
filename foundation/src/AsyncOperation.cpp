#include "bedrune/AsyncOperation.h"

#include <utility>

namespace bedrune {

std::shared_ptr<AsyncOperation> AsyncOperation::create(AsyncCompletionBlock asyncCompletionBlock) {
    struct Made : AsyncOperation {
        explicit Made(AsyncCompletionBlock block) : AsyncOperation(std::move(block)) {}
    };
    return std::make_shared<Made>(std::move(asyncCompletionBlock));
}

AsyncOperation::AsyncOperation(AsyncCompletionBlock asyncCompletionBlock)
    : internalAsyncCompletionBlock_(std::move(asyncCompletionBlock)) {}

void AsyncOperation::start() {
    if (isFinished()) return;
    if (isCancelled()) {
        setExecuting(false);
        setFinished(true);
        return;
    }
    setExecuting(true);
    AsyncCompletionBlock block;
    {
        std::lock_guard lock(mutex_);
        if (!internalAsyncCompletionBlock_ || blockTaken_) return;  // run() brings the work
        blockTaken_ = true;
        block = internalAsyncCompletionBlock_;
    }
    block(finishClosure());
}

void AsyncOperation::run(std::function<void()> work) {
    AsyncCompletionBlock block;
    {
        std::lock_guard lock(mutex_);
        if (internalAsyncCompletionBlock_) return;
        internalAsyncCompletionBlock_ = [work](const Finish& finish) {
            work();
            finish();
        };
        // start() has set the flag before it looks for a block, so exactly one of the two sees
        // both the block and the executing state, and takes the block.
        if (!isExecuting()) return;  // start() runs it, or finishes the cancelled operation
        blockTaken_ = true;
        if (!isCancelled()) block = internalAsyncCompletionBlock_;
    }
    if (block) {
        block(finishClosure());
        return;
    }
    setExecuting(false);
    setFinished(true);
}

AsyncOperation::Finish AsyncOperation::finishClosure() {
    return [self = std::static_pointer_cast<AsyncOperation>(shared_from_this())] {
        self->setExecuting(false);
        self->setFinished(true);
    };
}

void AsyncOperation::setExecuting(bool executing) {
    willChangeValue(kIsExecuting);
    internalExecuting_.store(executing);
    didChangeValue(kIsExecuting);
}

void AsyncOperation::setFinished(bool finished) {
    willChangeValue(kIsFinished);
    internalFinished_.store(finished);
    didChangeValue(kIsFinished);
}

}  // namespace bedrune
