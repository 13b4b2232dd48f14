#pragma once

#include <atomic>

#include "platform/dispatch/Operation.h"

namespace tessary {

// An operation that stays executing after main() until finish(). A subclass starts its work in
// main() (calling the base main() first) and calls finish() when the work reports, from any
// thread. Cancelling one that has not started finishes it without main(); cancelling one that
// executes finishes it too, so that work which never reports cannot hold its queue.
class AsynchronousOperation : public platform::Operation {
public:
    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    void start() override;
    // Does nothing; the base of a subclass's main().
    void main() override;
    void cancel() override;
    // Ends the operation; later calls do nothing.
    virtual void finish();

protected:
    AsynchronousOperation() = default;

private:
    void setExecuting(bool executing);

    std::atomic<bool> started_{false};
    std::atomic<bool> finishing_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace tessary
