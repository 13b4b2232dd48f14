#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "echovan/ConnectionQuality.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Operation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/icmp/IcmpEchoClient.h"

namespace echovan {

// A host to ping and the key its quality is stored under.
struct KeyHostPair {
    std::string key;
    std::string host;
};

// The quality service: pings hosts, grades the times and keeps the latest quality per key.
// The store is confined to the queue "Qualities Sync Queue": reads wait for it, writes are
// queued behind what it holds, so a write is seen once its block has run.
class Echovan : public std::enable_shared_from_this<Echovan> {
    struct Private {
        explicit Private() = default;
    };

public:
    // How many pings a service that is not serial runs at once.
    static constexpr long kMaxConcurrentPings = 64;

    using PingCompletion = std::function<void(double milliseconds)>;
    using PairHandler = std::function<void(const std::string& key, double milliseconds)>;

    // `clientFactory` makes the ICMP echo client of each ping; tests hand in fakes.
    static std::shared_ptr<Echovan> create(bool isSerial, platform::IcmpEchoClientFactory clientFactory = {});

    Echovan(Private, bool isSerial, platform::IcmpEchoClientFactory clientFactory);
    // Cancels every ping, queued or running.
    virtual ~Echovan();
    Echovan(const Echovan&) = delete;
    Echovan& operator=(const Echovan&) = delete;

    // The stored quality of the key (a synchronous read on the store's queue).
    virtual std::optional<ConnectionQuality> quality(const std::string& key) const;
    // Stores the quality, or removes the key when none is given, in a block queued on the store.
    virtual void setQuality(const std::string& key, std::optional<ConnectionQuality> quality);

    // Pings the host and stores the graded result under `key`; the completion gets the raw
    // milliseconds on the ping's queue, without waiting for the store. The operation may be
    // cancelled or left alone.
    virtual std::shared_ptr<platform::Operation> calculateQuality(const std::string& host, const std::string& key,
                                                                  PingCompletion completion);
    // Pings every pair; `callbackHandler` (optional) gets each result as it comes, and
    // `completionHandler` runs once, after every ping of the batch, unless the batch is cancelled.
    virtual void calculateQualities(const std::vector<KeyHostPair>& pairs, PairHandler callbackHandler,
                                    std::function<void()> completionHandler);

    // The key of the lowest priority; ties go to the smaller key. None for an empty store.
    virtual std::optional<std::string> bestQualityKey() const;

    // Cancels every ping, queued or running; the store stays, and later calls still ping.
    virtual void invalidate();

private:
    std::function<void(double)> resultHandler(const std::string& key, PairHandler handler);

    const platform::IcmpEchoClientFactory clientFactory_;
    // Touched only by blocks of synchronizationQueue_.
    std::map<std::string, ConnectionQuality> qualities_;
    const std::shared_ptr<platform::DispatchQueue> synchronizationQueue_;
    const std::shared_ptr<platform::OperationQueue> pingQueue_;
};

}  // namespace echovan
