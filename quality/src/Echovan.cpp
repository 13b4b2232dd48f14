/*
 * Runs pings as operations on one queue and keeps the graded results in a map confined to a
 * second, serial queue. A finished ping calls its result handler, which queues the grading and
 * storing and then passes the raw time to the caller. Queued blocks and result handlers hold the
 * service weakly, so they do not keep it alive and do nothing once it is gone.
 */
#include "echovan/Echovan.h"

#include <utility>

#include "echovan/PingOperation.h"
#include "echovan/PingWorker.h"
#include "platform/dispatch/BlockOperation.h"
#include "platform/icmp/IcmpEchoSocketClient.h"

namespace echovan {

std::shared_ptr<Echovan> Echovan::create(bool isSerial, platform::IcmpEchoClientFactory clientFactory) {
    if (!clientFactory) clientFactory = platform::IcmpEchoSocketClient::factory();
    return std::make_shared<Echovan>(Private{}, isSerial, std::move(clientFactory));
}

Echovan::Echovan(Private, bool isSerial, platform::IcmpEchoClientFactory clientFactory)
    : clientFactory_(std::move(clientFactory)),
      synchronizationQueue_(platform::DispatchQueue::serial("Qualities Sync Queue")),
      pingQueue_(platform::OperationQueue::create()) {
    pingQueue_->setMaxConcurrentOperationCount(isSerial ? 1 : kMaxConcurrentPings);
}

Echovan::~Echovan() { pingQueue_->cancelAllOperations(); }

std::optional<ConnectionQuality> Echovan::quality(const std::string& key) const {
    return synchronizationQueue_->sync([&]() -> std::optional<ConnectionQuality> {
        const auto found = qualities_.find(key);
        if (found == qualities_.end()) return std::nullopt;
        return found->second;
    });
}

void Echovan::setQuality(const std::string& key, std::optional<ConnectionQuality> quality) {
    // The weak reference is set only when a shared_ptr owns the object, as create() arranges;
    // without one the block would drop the write.
    synchronizationQueue_->asyncBarrier([weakSelf = weak_from_this(), key, quality] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (quality) {
            self->qualities_.insert_or_assign(key, *quality);
        } else {
            self->qualities_.erase(key);
        }
    });
}

// Storing takes two hops: the block queued here calls setQuality, which queues the actual write.
// The handler runs without waiting for either, so a quality() call made from it may still return
// the previous value.
std::function<void(double)> Echovan::resultHandler(const std::string& key, PairHandler handler) {
    return [weakSelf = weak_from_this(), key, handler = std::move(handler)](double milliseconds) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->synchronizationQueue_->asyncBarrier([weakSelf, key, milliseconds] {
            if (auto self = weakSelf.lock()) self->setQuality(key, ConnectionQuality::with(milliseconds));
        });
        if (handler) handler(key, milliseconds);
    };
}

std::shared_ptr<platform::Operation> Echovan::calculateQuality(const std::string& host, const std::string& key,
                                                               PingCompletion completion) {
    PairHandler handler;
    // Without a completion the handler stays empty, which resultHandler checks before calling; the
    // result is still stored.
    if (completion) {
        handler = [completion = std::move(completion)](const std::string&, double milliseconds) {
            completion(milliseconds);
        };
    }
    auto operation = PingOperation::create(PingWorker::create(host, clientFactory_), resultHandler(key, handler));
    pingQueue_->addOperation(operation);
    return operation;
}

void Echovan::calculateQualities(const std::vector<KeyHostPair>& pairs, PairHandler callbackHandler,
                                 std::function<void()> completionHandler) {
    // The batch's end is an operation that depends on every ping. With no pairs it has no
    // dependencies and so waits for no ping.
    auto completion = platform::BlockOperation::create([completionHandler = std::move(completionHandler)] {
        if (completionHandler) completionHandler();
    });
    for (const auto& pair : pairs) {
        auto operation = PingOperation::create(PingWorker::create(pair.host, clientFactory_),
                                               resultHandler(pair.key, callbackHandler));
        pingQueue_->addOperation(operation);
        completion->addDependency(operation);
    }
    // Added last, once all dependencies are set, so that it cannot start before the pings it must
    // wait for.
    pingQueue_->addOperation(completion);
}

std::optional<std::string> Echovan::bestQualityKey() const {
    // Copies the map on its queue, so the comparison below works on one consistent snapshot
    // without holding up writes.
    const auto qualities = synchronizationQueue_->sync([&] { return qualities_; });
    std::optional<std::string> best;
    std::optional<int> bestPriority;
    // Ascending key order: a tie keeps the smaller key.
    for (const auto& [key, quality] : qualities) {
        // With a at 40.9, b at 40.2 and c at 55, a and b both rank 40; the strict comparison keeps
        // a.
        if (!bestPriority || quality.priority() < *bestPriority) {
            best = key;
            bestPriority = quality.priority();
        }
    }
    return best;
}

void Echovan::invalidate() { pingQueue_->cancelAllOperations(); }

}  // namespace echovan
