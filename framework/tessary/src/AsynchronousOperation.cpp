#include "tessary/AsynchronousOperation.h"

namespace tessary {

void AsynchronousOperation::start() {
    if (isFinished() || started_.exchange(true)) return;
    if (isCancelled() || finishing_.load()) {
        finish();
        return;
    }
    setExecuting(true);
    // finish() reads executing_ after claiming the finish, and this reads the claim after setting
    // executing_: whichever comes second sees the other, so the flag never outlives the finish.
    if (finishing_.load()) {
        setExecuting(false);
        return;
    }
    // A cancel() that came before the flag was set did not see it executing.
    if (isCancelled()) {
        finish();
        return;
    }
    main();
}

void AsynchronousOperation::main() {}

void AsynchronousOperation::cancel() {
    Operation::cancel();
    if (isExecuting()) finish();
}

void AsynchronousOperation::finish() {
    if (finishing_.exchange(true)) return;
    if (isExecuting()) setExecuting(false);
    willChangeValue(kIsFinished);
    finished_.store(true);
    didChangeValue(kIsFinished);
}

void AsynchronousOperation::setExecuting(bool executing) {
    willChangeValue(kIsExecuting);
    executing_.store(executing);
    didChangeValue(kIsExecuting);
}

}  // namespace tessary
