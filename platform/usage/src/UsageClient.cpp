/*
 * Queues usage events as ready-made JSON text and posts them in batches to a collector over https.
 * Settings, events and upload requests are handed to one serial queue, where the client's changing
 * state is read and written, so they take effect in the order they were made and need no lock. An
 * event gets a sequence number and waits there until the timer or uploadNow() starts an upload.
 * One batch is on its way at a time, and its events stay queued until a 2xx answer, so a failed
 * batch goes again with a later upload.
 */
#include "platform/usage/UsageClient.h"

#include <nlohmann/json.hpp>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/TimerService.h"
#include "platform/urlsession/URL.h"
#include "platform/urlsession/URLRequest.h"
#include "platform/urlsession/URLSession.h"

namespace platform {
namespace {

std::int64_t millisecondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               TimerService::shared().wallNow().time_since_epoch())
        .count();
}

nlohmann::json identifyJSON(const UsageIdentify& identify) {
    nlohmann::json operations = nlohmann::json::object();
    for (const auto& [name, value] : identify.setOnce) operations["$setOnce"][name] = value;
    for (const auto& [name, value] : identify.add) operations["$add"][name] = value;
    return operations;
}

}  // namespace

// Clients must be owned by a shared_ptr: the queued blocks hold weak_from_this(), which is empty
// for an object without such an owner, and every call would then do nothing.
std::shared_ptr<UsageClient> UsageClient::create(std::string endpoint, std::shared_ptr<URLSession> session,
                                                 Log log, Redactor redactor) {
    return std::make_shared<UsageClient>(Private{}, std::move(endpoint), std::move(session), std::move(log),
                                         std::move(redactor));
}

UsageClient::UsageClient(Private, std::string endpoint, std::shared_ptr<URLSession> session, Log log,
                         Redactor redactor)
    : endpoint_(std::move(endpoint)),
      session_(std::move(session)),
      log_(std::move(log)),
      redactor_(std::move(redactor)),
      queue_(DispatchQueue::serial("UsageClient")) {}

UsageClient::~UsageClient() = default;

void UsageClient::setTrackingSessionEvents(bool enabled) {
    // A waiting block does not prolong the client's life; if the last owner lets go first, the
    // block finds nothing to lock and returns.
    std::weak_ptr<UsageClient> weak = weak_from_this();
    queue_->async([weak, enabled] {
        if (auto self = weak.lock()) self->trackSessions_ = enabled;
    });
}

// The period is read when initialize() schedules the timer, so it has to be set before that call;
// a timer already running keeps its old one.
void UsageClient::setEventUploadPeriod(std::chrono::milliseconds period) {
    std::weak_ptr<UsageClient> weak = weak_from_this();
    queue_->async([weak, period] {
        if (auto self = weak.lock()) self->period_ = period;
    });
}

void UsageClient::initialize(std::string apiKey) {
    std::weak_ptr<UsageClient> weak = weak_from_this();
    queue_->async([weak, apiKey = std::move(apiKey)] {
        auto self = weak.lock();
        if (!self) return;
        self->apiKey_ = apiKey;
        self->sessionId_ = millisecondsSinceEpoch();
        // The client holds the timer, so a strong capture in its handler would keep the client
        // alive for good.
        self->timer_ = TimerService::shared().schedule(self->period_, self->period_, self->queue_, [weak] {
            if (auto client = weak.lock()) client->upload();
        });
    });
}

void UsageClient::setDeviceId(std::string deviceId) {
    std::weak_ptr<UsageClient> weak = weak_from_this();
    queue_->async([weak, deviceId = std::move(deviceId)] {
        if (auto self = weak.lock()) self->deviceId_ = deviceId;
    });
}

void UsageClient::setSendingAllowed(bool allowed) {
    std::weak_ptr<UsageClient> weak = weak_from_this();
    queue_->async([weak, allowed] {
        auto self = weak.lock();
        if (!self) return;
        self->allowed_ = allowed;
        // A batch already handed to the session is not recalled. Its answer can later erase only
        // sequence numbers up to its own last one, so events queued after consent returns are not
        // touched.
        if (!allowed) self->events_.clear();
    });
}

void UsageClient::identify(UsageIdentify identify) {
    enqueue("$identify", std::nullopt, std::move(identify));
}

void UsageClient::logEvent(std::string name, std::optional<Properties> properties) {
    enqueue(std::move(name), std::move(properties), std::nullopt);
}

void UsageClient::uploadNow() {
    std::weak_ptr<UsageClient> weak = weak_from_this();
    queue_->async([weak] {
        if (auto self = weak.lock()) self->upload();
    });
}

// Consent, ids and the event's time are those in force when the block runs, not when the call is
// made; setDeviceId() must therefore come before the events that should carry the id.
void UsageClient::enqueue(std::string type, std::optional<Properties> properties,
                          std::optional<UsageIdentify> identify) {
    std::weak_ptr<UsageClient> weak = weak_from_this();
    queue_->async([weak, type = std::move(type), properties = std::move(properties),
                   identify = std::move(identify)] {
        auto self = weak.lock();
        // Refused events leave before the session is marked as started, so session_start is not
        // used up by an event that was dropped.
        if (!self || !self->mayQueue()) return;
        const auto event = [&](const std::string& eventType) {
            nlohmann::json json{{"event_type", self->redactor_.redact(eventType)},
                                {"device_id", self->deviceId_},
                                {"session_id", self->sessionId_},
                                {"time", millisecondsSinceEpoch()}};
            return json;
        };
        if (self->trackSessions_ && !self->sessionStarted_) {
            self->sessionStarted_ = true;
            self->events_.push_back({++self->lastSequence_, event("session_start").dump()});
        }
        nlohmann::json json = event(type);
        if (properties) {
            // Properties that are present but empty give an empty object, while absent ones give
            // no field. Keys that redact to the same text share one entry, which keeps the last
            // value.
            nlohmann::json values = nlohmann::json::object();
            for (const auto& [key, value] : *properties)
                values[self->redactor_.redact(key)] = self->redactor_.redact(value);
            json["event_properties"] = std::move(values);
        }
        if (identify) json["user_properties"] = identifyJSON(*identify);
        self->events_.push_back({++self->lastSequence_, json.dump()});
        // One call can add two events, session_start and its own, so a full queue may be two over
        // the bound; the oldest go first.
        if (self->events_.size() > kMaxQueuedEvents) {
            self->events_.erase(
                self->events_.begin(),
                self->events_.begin() + static_cast<std::ptrdiff_t>(self->events_.size() - kMaxQueuedEvents));
        }
    });
}

// Without a key, a collector or consent nothing is kept: the drop is said once per run.
bool UsageClient::mayQueue() {
    const auto url = URL::parse(endpoint_);
    // An endpoint that does not parse counts as no collector, as does one with a scheme other than
    // https.
    const bool usable = !apiKey_.empty() && allowed_ && url && url->scheme() == "https";
    if (!usable && !dropLogged_) {
        dropLogged_ = true;
        if (log_)
            log_("[UsageClient] Usage events are dropped: no ingestion key, no collector or no consent");
    }
    return usable;
}

void UsageClient::upload() {
    // The two cheap tests come first, so a timer tick with an empty queue does not log a drop.
    // mayQueue() is asked again because the key may have been replaced since the events were
    // queued.
    if (uploading_ || events_.empty() || !mayQueue()) return;
    const auto url = URL::parse(endpoint_);
    // Sequence numbers grow along the queue, so the last one marks the end of the batch: with 1 to
    // 3 sent and 4 added meanwhile, lastSent is 3 and event 4 stays.
    const std::uint64_t lastSent = events_.back().sequence;
    // The events are already serialized, so they are joined as text; only the key still needs JSON
    // quoting.
    std::string body = "{\"api_key\":" + nlohmann::json(apiKey_).dump() + ",\"events\":[";
    for (std::size_t i = 0; i < events_.size(); ++i) body += (i > 0 ? "," : "") + events_[i].json;
    body += "]}";
    URLRequest request(*url);
    request.setHTTPMethod("POST");
    request.setValue("application/json", "Content-Type");
    uploading_ = true;
    std::weak_ptr<UsageClient> weak = weak_from_this();
    auto task = session_->uploadTask(
        request, std::vector<std::uint8_t>(body.begin(), body.end()),
        [weak, lastSent](std::optional<std::vector<std::uint8_t>>, std::optional<HTTPURLResponse> response,
                         std::optional<Error> error) {
            // Integer division lets 200 to 299 through: 204 / 100 is 2, 302 / 100 is 3.
            const bool accepted = !error && response && response->statusCode() / 100 == 2;
            auto self = weak.lock();
            if (!self) return;
            self->queue_->async([weak, accepted, lastSent] {
                auto client = weak.lock();
                if (!client) return;
                // Cleared whatever the answer was, or one failed batch would block all later
                // uploads.
                client->uploading_ = false;
                // Only the events of this batch that are still queued go: the queue may have
                // dropped some meanwhile (its bound, withdrawn consent) and gained others.
                if (accepted) {
                    std::erase_if(client->events_, [lastSent](const QueuedEvent& event) {
                        return event.sequence <= lastSent;
                    });
                }
            });
        });
    task->resume();
}

}  // namespace platform
