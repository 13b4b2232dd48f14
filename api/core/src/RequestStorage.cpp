/*
 * Keeps requests findable by id, with one serial queue guarding the map. Adding and removing are
 * posted as barriers without waiting, while lookup and cancelling wait for their turn, so a lookup
 * made after an add on the same thread sees that add.
 */
#include "parlon/RequestStorage.h"

namespace parlon {

std::shared_ptr<RequestStorage> RequestStorage::create() { return std::make_shared<RequestStorage>(Private()); }

RequestStorage::RequestStorage(Private)
    : queue_(platform::DispatchQueue::serial("RequestStorage")),
      requests_(std::make_shared<std::unordered_map<RequestId, std::shared_ptr<CancellableRequest>>>()) {}

void RequestStorage::add(std::shared_ptr<CancellableRequest> request) {
    if (!request) return;
    // The block shares ownership of the map, so it can still run once the storage itself is gone.
    // A request with an id already present replaces the earlier one.
    queue_->asyncBarrier([requests = requests_, request = std::move(request)]() mutable {
        const auto id = request->id();
        (*requests)[id] = std::move(request);
    });
}

std::shared_ptr<CancellableRequest> RequestStorage::find(RequestId id) const {
    return queue_->sync([&]() -> std::shared_ptr<CancellableRequest> {
        const auto found = requests_->find(id);
        return found == requests_->end() ? nullptr : found->second;
    });
}

void RequestStorage::remove(RequestId id) {
    queue_->asyncBarrier([requests = requests_, id] {
        requests->erase(id);
    });
}

void RequestStorage::cancel(RequestId id) {
    queue_->sync([&] {
        if (const auto found = requests_->find(id); found != requests_->end()) found->second->cancelTask();
    });
    remove(id);
}

}  // namespace parlon
