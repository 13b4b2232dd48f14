#pragma once

#include "parlon/ExecutorHandlers.h"
#include "parlon/RequestId.h"
#include "platform/base/Guarded.h"

namespace parlon {

// The root of every request object: an identity and the data task of its latest run. A request
// decides nothing; the parts that run it tell the kinds apart by class. Held by shared pointer;
// two requests built alike are still two requests.
class CancellableRequest {
public:
    CancellableRequest(const CancellableRequest&) = delete;
    CancellableRequest& operator=(const CancellableRequest&) = delete;
    virtual ~CancellableRequest() = default;

    RequestId id() const { return id_; }

    // The task of the latest run; none before the first run, or when that run started nothing.
    ExecutorTask task() const { return task_.get(); }

    // Cancels the latest run's task, if there is one. Cancelling only marks the task: its
    // failure arrives later on the session's callback queue.
    void cancelTask() const;

protected:
    CancellableRequest() : id_(RequestId::next()) {}

    // Keeps the run's task; the one it replaces is let go outside the lock.
    void setTask(ExecutorTask task) { task_.exchange(std::move(task)); }

private:
    const RequestId id_;
    // Written by a run and read by a cancellation, possibly on two threads.
    platform::Guarded<ExecutorTask> task_;
};

}  // namespace parlon
