/*
 * Brings up a private bus and a keyring daemon for a test, and takes them down again. Starting
 * goes bus first, then the environment that names it, then the daemon with its password on a pipe,
 * and last a wait until the default collection can be looked up. The session object owns whatever
 * has been started so far, so an early return cleans up through its destructor. Waiting and
 * locking each open a short-lived D-Bus connection of their own, apart from the one the tested
 * keychain uses.
 */
#include "platform_keychain_testing/KeyringSession.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform_keychain_testing/Pipe.h"

namespace platform_keychain_testing {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr int kCallTimeoutMs = 2000;

// A connection opened by address, so it is not GLib's shared session connection and closing it
// disturbs nobody else. On failure the pointer stays null, which callers check before they ask
// anything.
struct Connection {
    GDBusConnection* connection = nullptr;
    explicit Connection(const std::string& address) {
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~Connection() {
        if (connection == nullptr) return;
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    // The object path of the default collection, "/" when there is none yet; empty on error.
    std::string defaultCollection() const {
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"),
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
        // No reply covers a daemon that does not own its name yet, because the call forbids the
        // bus to start a service for it.
        if (reply == nullptr) return {};
        const char* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        // The path is borrowed from the reply, so it is copied before the reply is released.
        std::string result(path);
        g_variant_unref(reply);
        return result;
    }
};

}  // namespace

std::expected<std::unique_ptr<KeyringSession>, std::string> KeyringSession::start(
    const std::string& loginPassword) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return std::unexpected("XDG_RUNTIME_DIR must point into the test's own folder");
    }
    auto bus = testbed::PrivateBus::start(runtime, testbed::PrivateBus::Type::session);
    if (!bus) return std::unexpected(bus.error());
    // Taken before the move below leaves the local bus pointer null.
    const std::string address = (*bus)->address();

    // From here the session owns the bus, so every later return ends it. The constructor is
    // private, which rules out make_unique.
    std::unique_ptr<KeyringSession> session(new KeyringSession(std::move(*bus)));
    session->environment_.set("DBUS_SESSION_BUS_ADDRESS", address);
    session->environment_.set("DISPLAY", "");

    Pipe passwordPipe;
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto keyring = testbed::ChildProcess::spawn(
        {.arguments = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
         .environment = testbed::environmentWith({}),
         .standardInput = passwordPipe.read,
         .standardOutput = devNull});
    close(devNull);
    if (!keyring) return std::unexpected(keyring.error());
    session->keyring_.emplace(std::move(*keyring));
    // The child has its own copy of the read end, so the parent's is no longer needed.
    passwordPipe.closeRead();
    // The daemon reads the password up to the end of its input.
    const ssize_t written = write(passwordPipe.write, loginPassword.data(), loginPassword.size());
    // This gives the daemon its end of input. The write end is close-on-exec, so the child holds
    // no copy that would keep the pipe open.
    passwordPipe.closeWrite();
    if (written != static_cast<ssize_t>(loginPassword.size())) {
        return std::unexpected("gnome-keyring-daemon did not take the password");
    }
    if (auto ready = session->waitForDefaultCollection(); !ready) return std::unexpected(ready.error());
    return session;
}

// Covers failed starts and tests that did not stop the session; the result is dropped here, so a
// test that cares calls stop itself.
KeyringSession::~KeyringSession() { stop(); }

std::expected<void, std::string> KeyringSession::waitForDefaultCollection() {
    Connection bus(bus_->address());
    if (bus.connection == nullptr) return std::unexpected("the private bus does not accept connections");
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // The daemon owns its name first and makes the login keyring a moment later; nothing
    // announces the keyring, so ask until it is there.
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string path = bus.defaultCollection();
        if (!path.empty() && path != "/") return {};
        // Asked only after the lookup failed, so a dead daemon is reported at once instead of
        // after the whole 15 seconds.
        if (keyring_->hasExited()) return std::unexpected("gnome-keyring-daemon ended while starting");
        // The deadline is checked only between rounds: a lookup begun just before 15 seconds may
        // add its own 2 seconds, about 17 in all.
        g_usleep(20 * 1000);
    }
    return std::unexpected("gnome-keyring-daemon made no default collection in time");
}

std::expected<void, std::string> KeyringSession::lockDefaultCollection() {
    Connection bus(bus_->address());
    if (bus.connection == nullptr) return std::unexpected("the private bus does not accept connections");
    const std::string path = bus.defaultCollection();
    if (path.empty() || path == "/") return std::unexpected("no default collection to lock");
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("ao"));
    g_variant_builder_add(&objects, "o", path.c_str());
    GError* error = nullptr;
    // The call consumes the floating argument tuple, and building the tuple consumes the builder,
    // so neither needs freeing on any path.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.connection, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "Lock", g_variant_new("(ao)", &objects), G_VARIANT_TYPE("(aoo)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        std::string message = error->message;
        g_error_free(error);
        return std::unexpected("Lock failed: " + message);
    }
    g_variant_unref(reply);
    return {};
}

bool KeyringSession::stop() {
    if (stopped_) return true;
    // Set before the work, so the destructor's call after a test's own does nothing.
    stopped_ = true;
    const bool keyringEnded = !keyring_ || keyring_->stop();
    // A statement of its own, so that the bus is stopped even when the keyring did not end as
    // asked.
    const bool busEnded = bus_->stop();
    // Signal 0 only probes. A child that ended but was not waited for would still be found, so
    // ESRCH also shows that it was reaped.
    auto gone = [](pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; };
    return keyringEnded && busEnded && (!keyring_ || gone(keyring_->pid())) && gone(bus_->pid());
}

}  // namespace platform_keychain_testing
