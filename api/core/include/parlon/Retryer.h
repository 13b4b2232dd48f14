#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "parlon/RequestId.h"

namespace parlon {

// Requests of class `T` held until one refresh ends, in arrival order, each with what to do
// when no refresh comes. The held list, the failure handlers and the refreshing flag change
// together under one lock: adding tests-and-sets the flag in the same step, and taking the
// lists clears it in the same step, so a request added while the taken ones run starts the
// next refresh instead of being emptied away.
//
// A request runs again once per hand-over: one that comes back after its re-run is refused,
// and its caller hears that answer's failure.
template <class T>
class Retryer {
public:
    using FailureHandler = std::function<void()>;

    enum class Hold : std::uint8_t {
        // Held; a refresh is already under way.
        joined,
        // Held; no refresh was under way, and the caller must now start one.
        mustRefresh,
        // Not held: it already ran again after a refresh.
        refused,
    };

    Retryer(const Retryer&) = delete;
    Retryer& operator=(const Retryer&) = delete;
    virtual ~Retryer() = default;

    // Holds the request (weakly: one released elsewhere drops out) and its failure handler.
    Hold add(const std::shared_ptr<T>& request, FailureHandler failureHandler) {
        std::lock_guard lock(mutex_);
        if (rerun_.erase(request->id()) > 0) return Hold::refused;
        requests_.push_back(request);
        failureHandlers_.push_back(std::move(failureHandler));
        return std::exchange(isRefreshing_, true) ? Hold::joined : Hold::mustRefresh;
    }

    bool isRefreshing() const {
        std::lock_guard lock(mutex_);
        return isRefreshing_;
    }

    // The request ended: it is no longer counted as run again.
    void forget(RequestId request) {
        std::lock_guard lock(mutex_);
        rerun_.erase(request);
    }

protected:
    Retryer() = default;

    struct Taken {
        std::vector<std::shared_ptr<T>> requests;
        std::vector<FailureHandler> failureHandlers;
    };

    // Ends the refresh: empties both lists and clears the flag in one step. With `willRun` the
    // live requests are marked as run again.
    Taken take(bool willRun) {
        std::lock_guard lock(mutex_);
        Taken taken;
        for (const auto& weak : std::exchange(requests_, {})) {
            if (auto request = weak.lock()) {
                if (willRun) rerun_.insert(request->id());
                taken.requests.push_back(std::move(request));
            }
        }
        taken.failureHandlers = std::exchange(failureHandlers_, {});
        isRefreshing_ = false;
        return taken;
    }

private:
    mutable std::mutex mutex_;
    bool isRefreshing_ = false;
    std::vector<std::weak_ptr<T>> requests_;
    std::vector<FailureHandler> failureHandlers_;
    std::unordered_set<RequestId> rerun_;
};

}  // namespace parlon
