#include "echovan/PingOperation.h"

#include <utility>

namespace echovan {

std::shared_ptr<PingOperation> PingOperation::create(std::shared_ptr<PingWorker> pinger,
                                                     ResultCallback resultCallback) {
    return std::make_shared<PingOperation>(Private{}, std::move(pinger), std::move(resultCallback));
}

PingOperation::PingOperation(Private, std::shared_ptr<PingWorker> pinger, ResultCallback resultCallback)
    : pinger_(std::move(pinger)), resultCallback_(std::move(resultCallback)) {}

void PingOperation::main() {
    AsynchronousOperation::main();
    std::weak_ptr<Operation> weakSelf = weak_from_this();
    pinger_->start([weakSelf](double milliseconds) {
        auto self = std::static_pointer_cast<PingOperation>(weakSelf.lock());
        if (!self) return;
        // A result that raced a cancellation is not reported.
        if (!self->isCancelled() && self->resultCallback_) self->resultCallback_(milliseconds);
        // The queue's place is freed once the socket is closed, so that no more sockets are
        // open than pings may run.
        self->pinger_->stop([self] { self->finish(); });
    });
}

void PingOperation::cancel() {
    pinger_->stop();
    AsynchronousOperation::cancel();
}

void PingOperation::finish() {
    pinger_->stop();
    AsynchronousOperation::finish();
}

}  // namespace echovan
