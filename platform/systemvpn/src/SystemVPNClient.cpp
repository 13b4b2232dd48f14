/*
 * Implements the client side of the system VPN: a manager that edits a configuration locally and
 * exchanges it with the service over an XPC connection, and a connection object that holds the
 * tunnel's last known status. Each request goes through request(), which connects on demand and
 * delivers the outcome on the manager's serial queue. Status changes, whether pushed, asked for or
 * deduced from a lost connection, are applied on that queue too, so they are handled one at a
 * time. mutex_ guards the local configuration and the XPC connection, and must not be held when a
 * request is made.
 */
#include "platform/systemvpn/SystemVPNClient.h"

#include <condition_variable>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/json/Json.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/systemvpn/SystemVPNError.h"
#include "platform/xpc/XPCConnection.h"

namespace platform {

namespace {

// Long enough for the service to start charon and load its trust anchors.
constexpr auto kStartBound = std::chrono::seconds(30);

// Used both when the manager is gone and when the socket fails, so callers see one error for
// either.
Error unreachable() {
    return systemVPNError(SystemVPNErrorCode::serviceUnreachable, std::string(kSystemVPNServiceUnreachableDescription));
}

}  // namespace

// The connection of the manager: its status as the service last reported it.
class SystemVPNClientManager::Connection final : public SystemVPNConnection,
                                                 public std::enable_shared_from_this<Connection> {
public:
    // Once, before the manager is handed out.
    void attach(std::weak_ptr<SystemVPNClientManager> manager) { manager_ = std::move(manager); }

    SystemVPNStatus status() const override { return status_.load(); }

    // Turns the asynchronous request into a blocking one. It must not be called on the manager's
    // queue: the answer is delivered there, so the wait would hold up its own answer until the
    // bound runs out. Success means the service accepted the start; the status is reported
    // separately.
    std::expected<void, Error> startVPNTunnel(const SystemVPNStartOptions& options) override {
        const auto manager = manager_.lock();
        if (!manager) return std::unexpected(unreachable());
        if (!options.username || !options.password) {
            return std::unexpected(systemVPNError(SystemVPNErrorCode::configurationInvalid, "A user name and a password are needed"));
        }
        struct Answer {
            std::mutex mutex;
            std::condition_variable arrived;
            std::optional<std::expected<nlohmann::json, Error>> result;
        };
        // Shared with the callback because the wait can time out first. A late answer is then
        // written into this object, which the callback keeps alive, and not into a stack frame
        // that has ended.
        auto answer = std::make_shared<Answer>();
        manager->request(systemvpn::selectors::startTunnel,
                         nlohmann::ordered_json::array({json::toJSON(systemvpn::TunnelCredentials{*options.username, *options.password})}),
                         [answer](std::expected<nlohmann::json, Error> result) {
                             std::lock_guard lock(answer->mutex);
                             answer->result = std::move(result);
                             answer->arrived.notify_all();
                         });
        std::unique_lock lock(answer->mutex);
        // The predicate is checked before waiting, so an answer that arrived earlier is not
        // missed, and again after each wake-up. False means the bound passed with no answer.
        if (!answer->arrived.wait_for(lock, kStartBound, [&] { return answer->result.has_value(); })) {
            return std::unexpected(systemVPNError(SystemVPNErrorCode::startFailed, "The service did not answer the start"));
        }
        if (!*answer->result) return std::unexpected(answer->result->error());
        return {};
    }

    void stopVPNTunnel() override {
        // Sent without waiting for the outcome; the empty callback is allowed for in request(). If
        // the manager is gone, nothing is sent.
        if (const auto manager = manager_.lock()) manager->request(systemvpn::selectors::stopTunnel, nlohmann::ordered_json::array(), {});
    }

    // On the manager's queue: a changed status is posted with this connection as sender.
    void take(SystemVPNStatus status) {
        // exchange returns the previous status, so a repeated report posts nothing: invalid to
        // disconnected posts once, and a second disconnected is dropped.
        if (status_.exchange(status) == status) return;
        NotificationCenter::defaultCenter()->post(std::string(kSystemVPNStatusDidChangeNotification), shared_from_this());
    }

private:
    // Weak because the manager owns this connection; a strong pointer back would keep both alive
    // for good.
    std::weak_ptr<SystemVPNClientManager> manager_;
    // Atomic so that status() can be read from any thread without going through the queue. It
    // stays invalid until the service has reported something else.
    std::atomic<SystemVPNStatus> status_{SystemVPNStatus::invalid};
};

std::shared_ptr<SystemVPNClientManager> SystemVPNClientManager::shared() {
    static const auto manager = create(std::filesystem::path(kSystemVPNSocketPath));
    return manager;
}

std::shared_ptr<SystemVPNClientManager> SystemVPNClientManager::create(std::filesystem::path socket) {
    auto manager = std::make_shared<SystemVPNClientManager>(Private{}, std::move(socket));
    // Done after construction, because no weak pointer to the manager can be had while its
    // constructor is still running.
    manager->connection_->attach(manager);
    return manager;
}

SystemVPNClientManager::SystemVPNClientManager(Private, std::filesystem::path socket)
    : socket_(std::move(socket)),
      queue_(DispatchQueue::serial("platform.systemvpn")),
      connection_(std::make_shared<Connection>()) {}

SystemVPNClientManager::~SystemVPNClientManager() {
    std::lock_guard lock(mutex_);
    // Weak pointers to the manager no longer lock by now, so a handler called from within
    // invalidate() returns before it tries to take the mutex held here.
    if (xpc_) xpc_->invalidate();
}

// Makes the connection on first use and again after a drop. The handlers are set before the lock
// is released, so no caller gets a connection without them. They capture weak pointers, since the
// manager owns the connection and the connection owns its handlers.
std::shared_ptr<XPCConnection> SystemVPNClientManager::xpc() {
    std::lock_guard lock(mutex_);
    if (xpc_) return xpc_;
    xpc_ = XPCConnection::create(socket_);
    const std::weak_ptr<SystemVPNClientManager> weak = weak_from_this();
    const std::weak_ptr<XPCConnection> weakConnection = xpc_;
    xpc_->setCallbackHandler([weak](const std::string& selector, const nlohmann::ordered_json& arguments) {
        const auto self = weak.lock();
        if (!self || selector != systemvpn::selectors::statusDidChange || arguments.size() != 1 ||
            !arguments[0].is_number_integer()) {
            return;
        }
        const auto status = static_cast<SystemVPNStatus>(arguments[0].get<std::int64_t>());
        self->queue_->async([weak, status] {
            if (const auto self = weak.lock()) self->takeStatus(status);
        });
    });
    // A connection that could not be made, or that ended, is dropped: the next request connects
    // anew. Without the service, no tunnel of ours can be up.
    const auto dropped = [weak, weakConnection] {
        const auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            // Only the connection this handler belongs to is dropped. A late call for an old one
            // must not throw away the new one that a later request has made.
            if (self->xpc_ == weakConnection.lock()) self->xpc_.reset();
        }
        self->queue_->async([weak] {
            const auto self = weak.lock();
            // Checked on the queue, after the status updates queued before it. Invalid is left
            // alone, since it means there is no configuration, and losing the service does not
            // create one.
            if (self && self->connection_->status() != SystemVPNStatus::invalid) self->takeStatus(SystemVPNStatus::disconnected);
        });
    };
    xpc_->setInvalidationHandler(dropped);
    xpc_->setInterruptionHandler(dropped);
    return xpc_;
}

void SystemVPNClientManager::request(std::string_view selector, nlohmann::ordered_json arguments, Done done) {
    // The reply and error callbacks each hold a copy of finish, and both must reach the same Done.
    // finish holds the queue and not the manager, so the outcome is delivered even if the manager
    // has gone.
    auto shared = std::make_shared<Done>(std::move(done));
    const auto finish = [queue = queue_, shared](std::expected<nlohmann::json, Error> result) {
        queue->async([shared, result = std::move(result)]() mutable {
            if (*shared) (*shared)(std::move(result));
        });
    };
    xpc()->call(
        std::string(selector), std::move(arguments),
        [finish](const nlohmann::ordered_json& value) { finish(systemvpn::replyValue(nlohmann::json(value))); },
        // Whatever the socket layer reports (nothing accepting, a refused peer closed unanswered,
        // the helper gone) means the service is out of reach.
        [finish](const Error&) { finish(std::unexpected(unreachable())); });
}

void SystemVPNClientManager::refreshStatus() {
    request(systemvpn::selectors::status, nlohmann::ordered_json::array(),
            [weak = weak_from_this()](std::expected<nlohmann::json, Error> result) {
                const auto self = weak.lock();
                if (self && result && result->is_number_integer()) {
                    self->takeStatus(static_cast<SystemVPNStatus>(result->get<std::int64_t>()));
                }
            });
}

// To be called on the manager's queue, as the pushed, dropped and refreshed paths do.
void SystemVPNClientManager::takeStatus(SystemVPNStatus status) { connection_->take(status); }

std::shared_ptr<SystemVPNConnection> SystemVPNClientManager::connection() const { return connection_; }

std::optional<std::string> SystemVPNClientManager::localizedDescription() const {
    std::lock_guard lock(mutex_);
    return current_.localizedDescription;
}

// The setters change only the local copy; the service hears of it when saveToPreferences() is
// called.
void SystemVPNClientManager::setLocalizedDescription(std::optional<std::string> description) {
    std::lock_guard lock(mutex_);
    current_.localizedDescription = std::move(description);
}

// Hands out the shared object itself, not a copy. Edits made through it go out with the next save,
// but mutex_ does not cover them, so they must not overlap with one.
std::shared_ptr<IKEv2Protocol> SystemVPNClientManager::protocolConfiguration() const {
    std::lock_guard lock(mutex_);
    return protocol_;
}

void SystemVPNClientManager::setProtocolConfiguration(std::shared_ptr<IKEv2Protocol> configuration) {
    std::lock_guard lock(mutex_);
    protocol_ = std::move(configuration);
}

bool SystemVPNClientManager::isEnabled() const {
    std::lock_guard lock(mutex_);
    return current_.isEnabled;
}

void SystemVPNClientManager::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    current_.isEnabled = enabled;
}

bool SystemVPNClientManager::isOnDemandEnabled() const {
    std::lock_guard lock(mutex_);
    return current_.isOnDemandEnabled;
}

void SystemVPNClientManager::setOnDemandEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    current_.isOnDemandEnabled = enabled;
}

std::vector<OnDemandRule> SystemVPNClientManager::onDemandRules() const {
    std::lock_guard lock(mutex_);
    return current_.onDemandRules;
}

void SystemVPNClientManager::setOnDemandRules(std::vector<OnDemandRule> rules) {
    std::lock_guard lock(mutex_);
    current_.onDemandRules = std::move(rules);
}

// A null reply means nothing is stored: the local values stay and no error is reported. They also
// stay when the request fails or the reply does not decode.
void SystemVPNClientManager::loadFromPreferences(Completion completion) {
    request(systemvpn::selectors::loadPreferences, nlohmann::ordered_json::array(),
            [weak = weak_from_this(), completion = std::move(completion)](std::expected<nlohmann::json, Error> result) {
                const auto self = weak.lock();
                std::optional<Error> error;
                if (!result) {
                    error = result.error();
                } else if (self && !result->is_null()) {
                    auto stored = json::decode<systemvpn::StoredConfiguration>(*result);
                    if (!stored) {
                        error = systemVPNError(SystemVPNErrorCode::readWriteFailed, "The stored configuration does not read back");
                    } else {
                        std::lock_guard lock(self->mutex_);
                        // Must come before the next line, which moves the contents out of stored.
                        self->protocol_ = stored->protocol ? std::make_shared<IKEv2Protocol>(*stored->protocol) : nullptr;
                        self->current_ = std::move(*stored);
                    }
                }
                // The lock above has ended by now, as it must: the refresh goes through xpc(),
                // which takes mutex_. The completion runs before the refreshed status is applied,
                // because both use the same serial queue.
                if (self && !error) self->refreshStatus();
                if (completion) completion(std::move(error));
            });
}

void SystemVPNClientManager::saveToPreferences(Completion completion) {
    systemvpn::StoredConfiguration configuration;
    {
        // Takes a snapshot and releases the lock before request(), which needs it again. The
        // protocol comes from protocol_, not from current_, whose copy may date from the last
        // load: after setProtocolConfiguration(nullptr), the save sends none.
        std::lock_guard lock(mutex_);
        configuration = current_;
        if (protocol_) configuration.protocol = *protocol_;
        else configuration.protocol.reset();
    }
    request(systemvpn::selectors::savePreferences, nlohmann::ordered_json::array({json::toJSON(configuration)}),
            [weak = weak_from_this(), completion = std::move(completion)](std::expected<nlohmann::json, Error> result) {
                if (const auto self = weak.lock(); self && result) self->refreshStatus();
                if (completion) completion(result ? std::nullopt : std::optional(result.error()));
            });
}

// Removes only what the service has stored. The local values stay, so isEnabled() answers as
// before and a later save would store them again.
void SystemVPNClientManager::removeFromPreferences(Completion completion) {
    request(systemvpn::selectors::removePreferences, nlohmann::ordered_json::array(),
            [weak = weak_from_this(), completion = std::move(completion)](std::expected<nlohmann::json, Error> result) {
                if (const auto self = weak.lock(); self && result) self->refreshStatus();
                if (completion) completion(result ? std::nullopt : std::optional(result.error()));
            });
}

}  // namespace platform
