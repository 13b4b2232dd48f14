/*
 * Manages the privileged helper from the application's side: it connects to it, asks for its
 * version and installs or removes it. One connection is opened on demand, cached, and reached
 * through proxies that check each reply's type. Privileged work goes through runElevated on a
 * background queue, except that blessHelper first asks the helper itself when a token is held;
 * obtainAuthorizationReference must have stored that token beforehand. `mutex_` guards the cached
 * connection and the authorization, and is released before delegates or completions run.
 */
#include "helper/Blesser.h"

#include <unistd.h>

#include <atomic>

#include "bedrune/TextExtensions.h"
#include "helper/protocol/HelperInfoMarker.h"
#include "helper/protocol/Selectors.h"
#include "platform/base/Base64.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/xpc/XPCConnection.h"
#include "platform/xpc/XPCError.h"

namespace helper {

namespace {

namespace commands = protocol::commands;
namespace callbacks = protocol::callbacks;
using Json = nlohmann::ordered_json;

// Expects a value that passed as optionalString; `get` throws on any other kind.
std::optional<std::string> optionalText(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

// Hands a checked callback to the exported object; anything malformed is dropped.
void deliver(ApplicationProtocol& application, const std::string& selector, const Json& arguments) {
    // The check fixes the count and the types, which the indexing and the typed getters below rely
    // on.
    const auto* known = protocol::findCallback(selector);
    if (known == nullptr || !protocol::checkArguments(*known, arguments)) return;
    const std::string_view name = known->name;
    // A callback added to the table needs a branch here too; without one it passes the check and
    // reaches nobody.
    if (name == callbacks::generalLog) {
        application.generalLog(arguments[0].get<std::string>());
    } else if (name == callbacks::handleWireguardEvent) {
        application.handleWireguardEvent(arguments[0].get<std::string>());
    } else if (name == callbacks::handleWireguardStatus) {
        application.handleWireguardStatus(arguments[0].get<std::int64_t>());
    } else if (name == callbacks::handleWireguardError) {
        application.handleWireguardError(arguments[0].get<std::string>(), arguments[1].get<bool>());
    } else if (name == callbacks::handleOpenVPNError) {
        application.handleOpenVPNError(arguments[0].get<std::string>(), arguments[1].get<bool>(),
                                       optionalText(arguments[2]));
    } else if (name == callbacks::handleOpenVPNEvent) {
        application.handleOpenVPNEvent(arguments[0].get<std::string>(), optionalText(arguments[1]));
    }
}

// Runs the completion once, whichever path gets there first.
template <class Value>
std::function<void(Value)> once(std::function<void(Value)> completion) {
    // The flag is shared because std::function is copied: every copy of the returned function must
    // see the same one.
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [done, completion = std::move(completion)](Value value) {
        // `exchange` returns the old value, so only the first caller sees false, even when two
        // threads arrive together. An empty completion is skipped.
        if (!done->exchange(true) && completion) completion(std::move(value));
    };
}

}  // namespace

void HelperProxy::send(std::string_view selector, Json arguments, Reply reply) const {
    const auto* known = protocol::findCommand(selector);
    // An unknown selector is still sent, but only a null reply to it is accepted.
    const auto replyType = known != nullptr ? known->reply : protocol::ReplyType::none;
    connection_->call(
        std::string(selector), std::move(arguments),
        [reply = std::move(reply), errorHandler = errorHandler_, replyType](const Json& value) {
            // Reply handlers run only on a value of the expected type, so they can call `get`
            // without testing it. A mismatch goes to the error handler instead.
            if (!protocol::replyMatches(replyType, value)) {
                if (errorHandler) errorHandler(platform::xpcReplyError("unexpected reply type"));
                return;
            }
            if (reply) reply(value);
        },
        errorHandler_);
}

std::shared_ptr<Blesser> Blesser::create(std::weak_ptr<ApplicationProtocol> exportedObject,
                                         std::weak_ptr<BlesserDelegate> delegate, std::string targetBundleIdentifier,
                                         HelperLocations locations) {
    // The object has to be owned by a shared_ptr, since its methods call weak_from_this and
    // shared_from_this.
    return std::make_shared<Blesser>(Private(), std::move(exportedObject), std::move(delegate),
                                     std::move(targetBundleIdentifier), std::move(locations));
}

Blesser::Blesser(Private, std::weak_ptr<ApplicationProtocol> exportedObject, std::weak_ptr<BlesserDelegate> delegate,
                 std::string targetBundleIdentifier, HelperLocations locations)
    : exportedObject_(std::move(exportedObject)),
      delegate_(std::move(delegate)),
      targetBundleIdentifier_(std::move(targetBundleIdentifier)),
      locations_(std::move(locations)) {}

// Returns the cached connection or opens one; null means that no socket path could be found.
std::shared_ptr<platform::XPCConnection> Blesser::helperConnection() {
    std::shared_ptr<platform::XPCConnection> connection;
    {
        // Held from the test to the assignment, so two threads cannot each open a connection.
        std::lock_guard lock(mutex_);
        if (currentHelperConnection_) return currentHelperConnection_;
        const auto path = locations_.socketPath ? locations_.socketPath : platform::xpcSocketPath(targetBundleIdentifier_);
        if (!path) return nullptr;
        connection = platform::XPCConnection::create(*path);
        // The connection keeps its handlers and this object keeps the connection, so strong
        // pointers here would form cycles and neither would be freed.
        const std::weak_ptr<Blesser> weak = weak_from_this();
        const std::weak_ptr<platform::XPCConnection> weakConnection = connection;
        // Callbacks need only the exported object, so they do not go through this one.
        connection->setCallbackHandler([exported = exportedObject_](const std::string& selector, const Json& arguments) {
            if (const auto application = exported.lock()) deliver(*application, selector, arguments);
        });
        connection->setInterruptionHandler([weak, weakConnection] {
            if (const auto self = weak.lock()) self->closed(weakConnection.lock(), false);
        });
        connection->setInvalidationHandler([weak, weakConnection] {
            if (const auto self = weak.lock()) self->closed(weakConnection.lock(), true);
        });
        currentHelperConnection_ = connection;
    }
    // Uses the local pointer: the member may have been reset as soon as the lock was released.
    log(connection->description());
    return connection;
}

// Without a connection the result is empty and `errorHandler` is not called, so callers must
// handle that case themselves.
std::optional<HelperProxy> Blesser::helperProxy(HelperProxy::ErrorHandler errorHandler) {
    const auto connection = helperConnection();
    if (!connection) return std::nullopt;
    const std::weak_ptr<Blesser> weak = weak_from_this();
    return HelperProxy(connection, [weak, delegate = delegate_, errorHandler = std::move(errorHandler)](
                                       const platform::Error& error) {
        // The log line needs this object alive; the delegate and the caller's handler are served
        // even after it is gone.
        if (weak.lock()) log("Helper connection was closed with error: " + platform::describe(error));
        if (const auto receiver = delegate.lock()) receiver->helperConnectionDidClose();
        if (errorHandler) errorHandler(error);
    });
}

void Blesser::closed(const std::shared_ptr<platform::XPCConnection>& connection, bool invalidated) {
    {
        std::lock_guard lock(mutex_);
        // Only the connection held now: a newer one made meanwhile stays.
        if (!connection || currentHelperConnection_ != connection) return;
        // Clearing the cache makes the next helperConnection call open a new connection.
        currentHelperConnection_.reset();
    }
    // Clears just the handler that fired. The other one may still fire later, but the check above
    // turns it away because the connection is no longer the cached one.
    if (invalidated) {
        connection->setInvalidationHandler(nullptr);
    } else {
        connection->setInterruptionHandler(nullptr);
    }
    // Called without the lock, since a delegate may ask for a new connection at once, which takes
    // `mutex_` again.
    if (const auto delegate = delegate_.lock()) delegate->helperConnectionDidClose();
}

void Blesser::dropConnection() {
    std::shared_ptr<platform::XPCConnection> connection;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the cache in one step, so of two simultaneous calls only one gets the
        // connection to close.
        connection.swap(currentHelperConnection_);
    }
    if (!connection) return;
    // Its handlers would report a close the caller asked for.
    connection->setInterruptionHandler(nullptr);
    connection->setInvalidationHandler(nullptr);
    connection->invalidate();
}

std::filesystem::path Blesser::helperCopy() const {
    if (locations_.helperCopy) return *locations_.helperCopy;
    const auto resources = platform::Bundle::main()->resourcePath();
    const std::filesystem::path share = resources ? *resources : std::filesystem::path("/usr/share/tavrin");
    // From the fallback /usr/share directory, the two ".." steps climb to /usr, so the result lies
    // under /usr/libexec. The path is normalised as text, without touching the file system.
    return (share / "../../libexec/tavrin/tavrin-helper").lexically_normal();
}

// Appended to both the install and the remove command, so that both work under the same root.
std::vector<std::string> Blesser::rootArguments() const {
    if (!locations_.root) return {};
    return {"--root", locations_.root->string()};
}

std::optional<std::string> Blesser::applicationHelperVersion() const { return protocol::readHelperVersion(helperCopy()); }

// True for either kind of authorization, an elevator or a token from the helper.
bool Blesser::hasPermissions() const {
    std::lock_guard lock(mutex_);
    return authorizationReference_.has_value();
}

std::expected<std::shared_ptr<Elevator>, platform::Error> Blesser::elevator() {
    {
        std::lock_guard lock(mutex_);
        if (authorizationReference_) {
            // A held token does not count as an elevator, so the search goes on to create one.
            if (const auto* held = std::get_if<std::shared_ptr<Elevator>>(&*authorizationReference_)) return *held;
        }
    }
    auto created = locations_.createElevator ? locations_.createElevator() : HelperAuthorization::createReference();
    if (!created) return std::unexpected(platform::Error::from(created.error()));
    std::lock_guard lock(mutex_);
    // Only an empty slot is filled. A token, or an elevator stored meanwhile by another thread,
    // stays, and the new elevator serves this call alone.
    if (!authorizationReference_) authorizationReference_ = *created;
    return *created;
}

void Blesser::runElevated(std::vector<std::string> arguments,
                          std::function<void(std::expected<bool, platform::Error>)> completion) {
    auto elevated = elevator();
    // This failure is reported on the caller's thread; later results arrive from the pool.
    if (!elevated) {
        completion(std::unexpected(std::move(elevated.error())));
        return;
    }
    // The elevator blocks (a password dialog, the installer), so it runs on the pool.
    platform::DispatchQueue::global()->async([self = shared_from_this(), elevator = *elevated,
                                              arguments = std::move(arguments), completion = std::move(completion)] {
        const auto result = elevator->run(self->helperCopy(), arguments);
        if (!result) {
            completion(std::unexpected(platform::Error::from(result.error())));
            return;
        }
        // Dropped before the completion runs, so a completion that asks for a proxy gets a new
        // connection and not one to the replaced or removed helper. A false result keeps the
        // connection.
        if (*result) self->dropConnection();
        completion(*result);
    });
}

void Blesser::blessHelper(std::function<void(std::expected<bool, platform::Error>)> completion) {
    log("Bless Helper");
    std::vector<std::string> arguments{"install", "--uid", std::to_string(::getuid())};
    std::error_code error;
    // Reads the link to the running program. If that fails, the option is left out and the
    // installation goes on without it.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) arguments.insert(arguments.end(), {"--client-exe", self.string()});
    const auto root = rootArguments();
    arguments.insert(arguments.end(), root.begin(), root.end());

    std::optional<HelperToken> token;
    {
        // The token is copied out under the lock, because the member may be replaced while the
        // request is under way.
        std::lock_guard lock(mutex_);
        if (authorizationReference_) {
            if (const auto* held = std::get_if<HelperToken>(&*authorizationReference_)) token = *held;
        }
    }
    // The token route and the elevator route share this one completion.
    auto finish = once<std::expected<bool, platform::Error>>(std::move(completion));
    if (!token) {
        runElevated(std::move(arguments), finish);
        return;
    }
    // With the helper's token, the helper installs its own update from the root-owned copy; a
    // refusal or a helper that does not answer falls back to the elevator.
    const std::weak_ptr<Blesser> weak = weak_from_this();
    // Captures copies, since the function itself is copied into several handlers that run later.
    // It does nothing once this object is gone.
    const auto fallBack = [weak, arguments, finish] {
        if (const auto self = weak.lock()) self->runElevated(arguments, finish);
    };
    const auto proxy = helperProxy([fallBack](const platform::Error&) { fallBack(); });
    // An empty proxy never calls its error handler, so the fallback has to be started here.
    if (!proxy) {
        fallBack();
        return;
    }
    proxy->send(commands::installFromBundleWithToken, Json::array({platform::base64Encode(*token)}),
                [weak, fallBack, finish](const Json& value) {
                    // False means the helper refused; the elevator then gets the same install
                    // arguments.
                    if (!value.get<bool>()) {
                        fallBack();
                        return;
                    }
                    if (const auto self = weak.lock()) self->dropConnection();
                    finish(true);
                });
}

void Blesser::removeHelper(std::function<void(std::expected<bool, platform::Error>)> completion) {
    log("Remove Helper");
    // Joining an absolute path would discard the root, hence `relative_path`: root /tmp/r and
    // /usr/x give /tmp/r/usr/x, not /usr/x.
    const std::filesystem::path installed =
        locations_.root ? *locations_.root / std::filesystem::path(kInstalledProgram).relative_path()
                        : std::filesystem::path(kInstalledProgram);
    std::error_code error;
    // `exists` also returns false when the lookup fails. Only a definite absence takes the short
    // way; with an error the elevator is asked to remove the helper.
    if (!std::filesystem::exists(installed, error) && !error) {
        // The helper removed itself (after "suicide:"): nothing is left to remove.
        dropConnection();
        completion(true);
        return;
    }
    auto arguments = std::vector<std::string>{"remove"};
    const auto root = rootArguments();
    arguments.insert(arguments.end(), root.begin(), root.end());
    runElevated(std::move(arguments), std::move(completion));
}

// An empty result means that no comparison was possible: no version in the application's copy, no
// connection, or an error from the helper.
void Blesser::checkHelperVersion(std::function<void(std::optional<bedrune::ComparisonResult>)> completion) {
    const auto applicationVersion = applicationHelperVersion();
    auto finish = once<std::optional<bedrune::ComparisonResult>>(std::move(completion));
    if (!applicationVersion) {
        finish(std::nullopt);
        return;
    }
    const auto proxy = helperProxy([finish](const platform::Error&) { finish(std::nullopt); });
    if (!proxy) {
        finish(std::nullopt);
        return;
    }
    log("Application Helper Version: " + *applicationVersion);
    // Captures no pointer to this object, so the answer is delivered even if the Blesser is gone
    // by then.
    proxy->send(commands::getVersion, Json::array(), [finish, applicationVersion](const Json& value) {
        const auto installed = value.get<std::string>();
        log("Installed Helper Version: " + installed);
        // The installed version comes first, so the result tells how it stands to the
        // application's copy.
        finish(bedrune::compareNumeric(installed, *applicationVersion));
    });
}

// Without a connection it returns quietly and keeps whatever authorization is held.
void Blesser::obtainAuthorizationReference() {
    const auto proxy = helperProxy([](const platform::Error&) { log("I`m without helper :cry: :cry: :cry:"); });
    if (!proxy) return;
    const std::weak_ptr<Blesser> weak = weak_from_this();
    proxy->send(commands::getAuthorizationRight, Json::array(), [weak](const Json& value) {
        const auto self = weak.lock();
        if (!self) return;
        // The reply has already been checked as base64 text. After decoding, 31 bytes are ignored
        // and 32 are accepted.
        const auto bytes = platform::base64Decode(value.get<std::string>());
        // Empty or short data is ignored.
        if (!bytes || bytes->size() < 32) return;
        const auto token = HelperAuthorization::reference(*bytes);
        if (!token) {
            log("Obtain ref from helper with error: " + token.error().description());
            return;
        }
        {
            std::lock_guard lock(self->mutex_);
            // Replaces whatever was held, an elevator included. From here on blessHelper tries the
            // token first, and runElevated creates an elevator when it needs one.
            self->authorizationReference_ = *token;
        }
        // Logs the size only, never the token's bytes.
        log("Obtain ref from helper with " + std::to_string(bytes->size()) + " bytes");
    });
}

}  // namespace helper
