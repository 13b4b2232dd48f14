#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "helpertool/Validation.h"

namespace helpertool {

// Resolves host names on a fixed set of threads, so that a list of thousands of names costs a
// bounded number of threads, each joined when the pool ends. A batch waits at most its bound: the
// answer for a name that did not resolve in time is empty, names not yet started are dropped, and
// a look-up under way finishes into state nobody reads.
class HostLookupPool {
public:
    using Resolve = std::function<std::vector<IPAddress>(const std::string& name)>;

    // `resolve` is getaddrinfo's answer by default.
    explicit HostLookupPool(std::size_t threads, Resolve resolve = {});
    // Stops taking names and joins its threads; a look-up under way ends first.
    ~HostLookupPool();
    HostLookupPool(const HostLookupPool&) = delete;
    HostLookupPool& operator=(const HostLookupPool&) = delete;

    std::vector<std::vector<IPAddress>> lookUp(const std::vector<std::string>& names,
                                               std::chrono::milliseconds bound);

private:
    struct Batch;
    struct Job {
        std::shared_ptr<Batch> batch;
        std::size_t index;
    };

    void work();

    const Resolve resolve_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Resolves host names in the helper, all at once within one bound, on the helper's one pool.
std::vector<std::vector<IPAddress>> lookUpHostNames(const std::vector<std::string>& names,
                                                    std::chrono::milliseconds bound);

}  // namespace helpertool
