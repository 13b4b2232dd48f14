#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "parlon/Postponer.h"

namespace parlon {

// A postponer whose items wait for the result of one refresh, with one refresh at a time.
//
// The waiting list and the refreshing flag change together on the postponer's queue: joining
// appends and tests-and-sets in one step, and finishing takes the whole list and clears the
// flag in one step before it runs the taken items outside the queue. So an item that joins
// while the items of a finished refresh run is never left behind: it starts the next refresh.
template <class T>
class RequestSynchronizer : public Postponer<T> {
    using Base = Postponer<T>;

public:
    using typename Base::Item;
    // Starts the refresh; the finish closure it gets must be called exactly once with the
    // result.
    using FinishHandler = std::function<void(const T&)>;
    using RequestCallHandler = std::function<void(FinishHandler)>;

    // The queue is labelled "RequestSynchronizer<" + the value type's name + ">".
    static std::shared_ptr<RequestSynchronizer> create(std::string_view valueTypeName,
                                                       RequestCallHandler requestCallHandler) {
        return std::make_shared<RequestSynchronizer>(typename Base::Private(), valueTypeName,
                                                     std::move(requestCallHandler));
    }

    RequestSynchronizer(typename Base::Private key, std::string_view valueTypeName,
                        RequestCallHandler requestCallHandler)
        : Base(key, "RequestSynchronizer", valueTypeName), requestCallHandler_(std::move(requestCallHandler)) {}

    bool isRefreshing() const {
        return this->queue_->sync([this] { return isRefreshing_; });
    }
    const RequestCallHandler& requestCallHandler() const { return requestCallHandler_; }

    // Adds the item to the waiting list; true when no refresh was running, in which case the
    // caller now owns the one running refresh and must start it.
    bool join(Item item) {
        return this->queue_->sync([this, &item] {
            this->items_->push_back(std::move(item));
            return !std::exchange(isRefreshing_, true);
        });
    }

    // Ends the running refresh: every item that joined before this call gets the result, in
    // joining order, on the calling thread.
    void finish(const T& result) {
        auto taken = this->queue_->sync([this] {
            isRefreshing_ = false;
            return std::exchange(*this->items_, {});
        });
        for (const auto& item : taken) item(result);
    }

private:
    const RequestCallHandler requestCallHandler_;
    // Touched only on the queue.
    bool isRefreshing_ = false;
};

}  // namespace parlon
