#include "SecretServiceOperation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "platform/keychain/KeychainErrorCode.h"

namespace platform {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// GLib finds the session bus through DBUS_SESSION_BUS_ADDRESS, then $XDG_RUNTIME_DIR/bus, and
// last by autolaunching one (dbus-launch: a daemon that would outlive us, and a keyring that
// may open a password dialog nobody sees). Without either of the first two there is no bus.
std::expected<void, Error> checkSessionBusExists() {
    if (isSet("DBUS_SESSION_BUS_ADDRESS")) return {};
    if (isSet("XDG_RUNTIME_DIR")) {
        const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
        struct stat status {};
        if (stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) return {};
    }
    return std::unexpected(keychainError(KeychainErrorCode::noSessionBus,
                                         "No session bus: DBUS_SESSION_BUS_ADDRESS is unset and "
                                         "$XDG_RUNTIME_DIR/bus does not exist"));
}

gboolean keepExitOnCloseOff(GSignalInvocationHint*, guint, const GValue* parameters, gpointer) {
    g_dbus_connection_set_exit_on_close(G_DBUS_CONNECTION(g_value_get_object(&parameters[0])), FALSE);
    return TRUE;
}

// libsecret reaches the service only over GLib's shared session connection, which ends the
// process when the bus goes away. A lost bus is an error for the keychain, not a reason to stop
// the program. Turning that off on the connection once we hold it is too late: the bus can hang
// up while the connection is still being set up (the call then fails and we never hold it), or
// its "closed" signal can run in the same iteration that completes it. So a hook turns it off
// on every connection as "closed" is emitted, before GLib's own handler looks at it. Nothing
// else in the program uses GLib's bus connections.
void keepTheProcessWhenTheBusGoes() {
    static const gulong hook = [] {
        g_type_class_ref(G_TYPE_DBUS_CONNECTION);  // never released: the signal must stay looked up
        return g_signal_add_emission_hook(g_signal_lookup("closed", G_TYPE_DBUS_CONNECTION), 0,
                                          keepExitOnCloseOff, nullptr, nullptr);
    }();
    (void)hook;
}

bool desktopCanPrompt() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"); }

}  // namespace

SecretServiceOperation::SecretServiceOperation(const KeychainOptions& options) : options_(options) {}

std::expected<std::unique_ptr<SecretServiceOperation>, Error> SecretServiceOperation::begin(
    const KeychainOptions& options) {
    if (auto bus = checkSessionBusExists(); !bus) return std::unexpected(bus.error());
    auto operation = std::make_unique<SecretServiceOperation>(options);
    if (auto opened = operation->openService(); !opened) return std::unexpected(opened.error());
    if (auto found = operation->openDefaultCollection(); !found) return std::unexpected(found.error());
    if (auto unlocked = operation->ensureUnlocked(); !unlocked) return std::unexpected(unlocked.error());
    return operation;
}

SecretServiceOperation::~SecretServiceOperation() {
    // The proxies go first, while the main context their signal subscriptions use still runs.
    collection_.reset();
    service_.reset();
}

BoundedCalls::Outcome SecretServiceOperation::call(const BoundedCalls::Start& start) {
    return calls_.run(options_.callTimeout, start);
}

Error SecretServiceOperation::failure(const BoundedCalls::Outcome& outcome, const GError* error) const {
    // Only our timers cancel calls. GLib keeps the shared bus connection that a timer cancelled
    // (and its error) for a moment, so a later call can fail with that cancellation too.
    if (outcome.result == nullptr || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return keychainError(KeychainErrorCode::timedOut, "The Secret Service did not answer in time");
    }
    if (error == nullptr) return keychainError(KeychainErrorCode::failed, "The Secret Service call failed");
    return Error(g_quark_to_string(error->domain), error->code, error->message);
}

std::expected<void, Error> SecretServiceOperation::openService() {
    keepTheProcessWhenTheBusGoes();
    // A proxy of our own rather than libsecret's cached one, which would keep the first bus
    // and service it met for the life of the process.
    auto outcome = call([](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable, callback, data);
    });
    GError* error = nullptr;
    if (outcome.result != nullptr) service_.reset(secret_service_open_finish(outcome.result.get(), &error));
    glib::ErrorPtr owned(error);
    if (service_ == nullptr) return std::unexpected(failure(outcome, error));
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service_.get()), static_cast<gint>(options_.callTimeout.count()));
    return {};
}

std::expected<void, Error> SecretServiceOperation::openDefaultCollection() {
    SecretService* service = service_.get();
    auto outcome = call([service](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable,
                                    callback, data);
    });
    GError* error = nullptr;
    if (outcome.result != nullptr)
        collection_.reset(secret_collection_for_alias_finish(outcome.result.get(), &error));
    glib::ErrorPtr owned(error);
    if (collection_ != nullptr) return {};
    if (error == nullptr && outcome.result != nullptr) {
        return std::unexpected(keychainError(KeychainErrorCode::noDefaultCollection,
                                             "The Secret Service has no default collection"));
    }
    return std::unexpected(failure(outcome, error));
}

std::expected<void, Error> SecretServiceOperation::ensureUnlocked() {
    if (!secret_collection_get_locked(collection_.get())) return {};
    if (options_.unlockPrompt == KeychainUnlockPrompt::never || !desktopCanPrompt()) {
        return std::unexpected(keychainError(
            KeychainErrorCode::locked, "The default collection is locked and no prompt can unlock it here"));
    }
    GList objects{collection_.get(), nullptr, nullptr};
    SecretService* service = service_.get();
    auto outcome = calls_.run(
        options_.promptTimeout,
        [service, &objects](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_unlock(service, &objects, cancellable, callback, data);
        });
    GError* error = nullptr;
    GList* unlocked = nullptr;
    if (outcome.result != nullptr)
        secret_service_unlock_finish(service, outcome.result.get(), &unlocked, &error);
    glib::ErrorPtr owned(error);
    glib::ObjectListPtr unlockedObjects(unlocked);
    if (outcome.result == nullptr || error != nullptr) return std::unexpected(failure(outcome, error));
    const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection_.get()));
    for (GList* entry = unlocked; entry != nullptr; entry = entry->next) {
        if (g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(entry->data)), path) == 0) {
            wasUnlocked_ = true;
            return {};
        }
    }
    return std::unexpected(keychainError(KeychainErrorCode::locked, "The default collection stayed locked"));
}

}  // namespace platform
