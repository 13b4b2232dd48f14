#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dispatch/TimerHandle.h"
#include "platform/reports/Redactor.h"

namespace platform {

class DispatchQueue;
class URLSession;

// Changes to the user properties of this device, sent with `identify`.
struct UsageIdentify {
    // Written only where the property has no value yet.
    std::vector<std::pair<std::string, std::int64_t>> setOnce{};
    // Added to the property's value (0 when it has none).
    std::vector<std::pair<std::string, std::int64_t>> add{};
};

// A usage-analytics client: events and property changes queue up and go out in batches, as JSON
// POSTed over HTTPS to the collector, once per upload period. Nothing is queued, let alone sent,
// without an ingestion key and the user's consent: such events are dropped, and the first drop is
// logged. Texts are redacted before they are queued. Safe to call from any thread.
class UsageClient : public std::enable_shared_from_this<UsageClient> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Properties = std::map<std::string, std::string>;
    using Log = std::function<void(std::string_view line)>;

    // Events beyond this many wait for no upload: the oldest go.
    static constexpr std::size_t kMaxQueuedEvents = 1000;

    // `endpoint` must be an https URL; otherwise nothing is ever sent.
    static std::shared_ptr<UsageClient> create(std::string endpoint, std::shared_ptr<URLSession> session,
                                               Log log, Redactor redactor = Redactor());

    UsageClient(Private, std::string endpoint, std::shared_ptr<URLSession> session, Log log,
                Redactor redactor);
    ~UsageClient();

    // A "session_start" event precedes the first event of the run.
    void setTrackingSessionEvents(bool enabled);
    void setEventUploadPeriod(std::chrono::milliseconds period);
    // The ingestion key; empty means none. Starts the upload timer.
    void initialize(std::string apiKey);
    void setDeviceId(std::string deviceId);
    // The user's consent; withdrawing it drops what is queued.
    void setSendingAllowed(bool allowed);

    void identify(UsageIdentify identify);
    void logEvent(std::string name, std::optional<Properties> properties);

    // Sends what is queued now, outside the period.
    void uploadNow();

private:
    void enqueue(std::string type, std::optional<Properties> properties,
                 std::optional<UsageIdentify> identify);
    bool mayQueue();
    void upload();

    const std::string endpoint_;
    const std::shared_ptr<URLSession> session_;
    const Log log_;
    const Redactor redactor_;
    const std::shared_ptr<DispatchQueue> queue_;
    // Confined to queue_.
    bool trackSessions_ = false;
    bool sessionStarted_ = false;
    std::chrono::milliseconds period_{std::chrono::seconds(30)};
    std::string apiKey_;
    std::string deviceId_;
    bool allowed_ = false;
    bool dropLogged_ = false;
    bool uploading_ = false;
    std::int64_t sessionId_ = 0;
    struct QueuedEvent {
        std::uint64_t sequence;
        std::string json;  // one JSON object, ready to send
    };
    std::uint64_t lastSequence_ = 0;
    std::vector<QueuedEvent> events_;
    TimerHandle timer_;
};

}  // namespace platform
