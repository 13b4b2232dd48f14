#pragma once

#include <memory>
#include <unordered_map>

#include "parlon/CancellableRequest.h"
#include "parlon/RequestId.h"
#include "platform/dispatch/DispatchQueue.h"

namespace parlon {

// The registry of running requests, by identity, on the serial queue "RequestStorage":
// additions and removals are asynchronous barriers, look-ups and cancellation synchronous, so
// a look-up sees every addition made before it.
class RequestStorage {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<RequestStorage> create();
    explicit RequestStorage(Private);
    RequestStorage(const RequestStorage&) = delete;
    RequestStorage& operator=(const RequestStorage&) = delete;

    void add(std::shared_ptr<CancellableRequest> request);

    // The stored request when there is one of that class (`CancellableRequest` for any).
    template <class Kind = CancellableRequest>
    std::shared_ptr<Kind> request(RequestId id) const {
        return std::dynamic_pointer_cast<Kind>(find(id));
    }

    void remove(RequestId id);

    // Cancels the stored request's latest task, if any, and then removes the request. The task
    // is only marked: its failure arrives later, off this queue, so that whoever hears it may
    // look requests up here. An identity that is not stored changes nothing.
    void cancel(RequestId id);

    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

private:
    std::shared_ptr<CancellableRequest> find(RequestId id) const;

    const std::shared_ptr<platform::DispatchQueue> queue_;
    // Touched only on the queue; the blocks hold it, not the storage.
    const std::shared_ptr<std::unordered_map<RequestId, std::shared_ptr<CancellableRequest>>> requests_;
};

}  // namespace parlon
