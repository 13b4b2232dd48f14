/*
 * Resolves a list of host names in parallel within one overall time bound. lookUp queues one job
 * per name and sleeps; worker threads take the jobs, resolve them without the lock and store each
 * answer at its name's index, and the last one wakes the caller. A name that fails or comes too
 * late leaves an empty list in its place.
 */
#include "helpertool/HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

namespace helpertool {

namespace {

// Enough for a list of names to resolve within the bound, few enough to cost nothing at rest.
constexpr std::size_t kLookupThreads = 16;

std::vector<IPAddress> resolveName(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<IPAddress> addresses;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST] = {};
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        if (auto address = parseIPAddress(text)) addresses.push_back(std::move(*address));
    }
    ::freeaddrinfo(found);
    return addresses;
}

}  // namespace

// Guarded by the pool's mutex.
struct HostLookupPool::Batch {
    std::vector<std::string> names;
    std::vector<std::vector<IPAddress>> answers;
    std::size_t left = 0;
    std::condition_variable done;
};

HostLookupPool::HostLookupPool(std::size_t threads, Resolve resolve)
    : resolve_(resolve ? std::move(resolve) : Resolve(resolveName)) {
    threads_.reserve(threads);
    for (std::size_t index = 0; index < threads; ++index) threads_.emplace_back([this] { work(); });
}

HostLookupPool::~HostLookupPool() {
    {
        // Queued jobs are dropped, but a lookup already running is waited for in join, so
        // destruction can take as long as that lookup.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void HostLookupPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        // The job shares ownership of its batch, so the answer still has somewhere to go after
        // lookUp has given up and returned.
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        const std::string name = job.batch->names[job.index];
        // The lock is released while resolving; otherwise the names would be resolved one at a
        // time.
        lock.unlock();
        auto addresses = resolve_(name);
        lock.lock();
        job.batch->answers[job.index] = std::move(addresses);
        if (--job.batch->left == 0) job.batch->done.notify_all();
    }
}

std::vector<std::vector<IPAddress>> HostLookupPool::lookUp(const std::vector<std::string>& names,
                                                           std::chrono::milliseconds bound) {
    if (names.empty()) return {};
    auto batch = std::make_shared<Batch>();
    batch->names = names;
    batch->answers.resize(names.size());
    batch->left = names.size();
    std::unique_lock lock(mutex_);
    for (std::size_t index = 0; index < names.size(); ++index) jobs_.push_back({batch, index});
    wake_.notify_all();
    if (!batch->done.wait_for(lock, bound, [&] { return batch->left == 0; })) {
        // Late names would only hold up the next batch.
        std::erase_if(jobs_, [&](const Job& job) { return job.batch == batch; });
    }
    // Returned as a copy made under the lock, since late workers may still write into the batch.
    return batch->answers;
}

std::vector<std::vector<IPAddress>> lookUpHostNames(const std::vector<std::string>& names,
                                                    std::chrono::milliseconds bound) {
    static HostLookupPool pool(kLookupThreads);
    return pool.lookUp(names, bound);
}

}  // namespace helpertool
