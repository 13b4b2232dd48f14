/*
 * Opens bus connections and offers blocking method calls, property reads and signal matches on
 * them. The two named openers choose an address and pass it to open(), which sets up a raw sd_bus
 * and gives it to a BusPump; from then on this code reaches the bus only through that pump, whose
 * mutex guards it. Calls build a message, send it and copy what they need out of the reply before
 * releasing it, so no sd-bus object leaves the lock.
 */
#include "platform/dbus/DBusConnection.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "BusError.h"
#include "BusPump.h"
#include "MessageDecoding.h"

namespace platform {

namespace {

// Visitor that appends one argument as the D-Bus type matching its C++ type, so a std::int32_t
// goes out as INT32 and is not widened. Returns sd-bus's result, negative on failure.
struct ArgumentAppender {
    sd_bus_message* message;
    int operator()(bool value) const {
        // sd-bus reads a BOOLEAN through an int pointer; the address of a bool would let it read
        // past the single byte.
        const int raw = value ? 1 : 0;
        return sd_bus_message_append_basic(message, SD_BUS_TYPE_BOOLEAN, &raw);
    }
    int operator()(std::int32_t value) const { return sd_bus_message_append_basic(message, SD_BUS_TYPE_INT32, &value); }
    int operator()(std::uint32_t value) const {
        return sd_bus_message_append_basic(message, SD_BUS_TYPE_UINT32, &value);
    }
    int operator()(std::int64_t value) const { return sd_bus_message_append_basic(message, SD_BUS_TYPE_INT64, &value); }
    int operator()(std::uint64_t value) const {
        return sd_bus_message_append_basic(message, SD_BUS_TYPE_UINT64, &value);
    }
    int operator()(double value) const { return sd_bus_message_append_basic(message, SD_BUS_TYPE_DOUBLE, &value); }
    int operator()(const std::string& value) const {
        return sd_bus_message_append_basic(message, SD_BUS_TYPE_STRING, value.c_str());
    }
    int operator()(const DBusObjectPath& value) const {
        return sd_bus_message_append_basic(message, SD_BUS_TYPE_OBJECT_PATH, value.value.c_str());
    }
    // The count 0 makes this an empty options dictionary: the argument is present but has no
    // entries.
    int operator()(DBusNoOptions) const { return sd_bus_message_append(message, "a{sv}", 0); }
};

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// A method call message with its arguments; null with the error when it cannot be built.
int newCall(sd_bus* bus, const DBusMethod& method, const std::vector<DBusArgument>& arguments, sd_bus_message** call) {
    int result = sd_bus_message_new_method_call(bus, call, method.destination.c_str(), method.path.c_str(),
                                                method.interface.c_str(), method.member.c_str());
    // The first failed append ends the loop and its error is returned. *call then still holds the
    // message, so callers unref it on every path.
    for (auto argument = arguments.begin(); result >= 0 && argument != arguments.end(); ++argument) {
        result = std::visit(ArgumentAppender{*call}, *argument);
    }
    return result;
}

}  // namespace

std::expected<std::shared_ptr<DBusConnection>, Error> DBusConnection::open(const std::string& address) {
    sd_bus* bus = nullptr;
    int result = sd_bus_new(&bus);
    if (result < 0) return std::unexpected(detail::busError(result));
    const std::uint64_t timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(kMethodCallTimeout).count();
    // The bus must be configured before it starts; the chain stops at the first failure and leaves
    // its code in result. As a bus client, sd-bus greets the daemon and obtains a unique name.
    if ((result = sd_bus_set_address(bus, address.c_str())) < 0 || (result = sd_bus_set_bus_client(bus, 1)) < 0 ||
        (result = sd_bus_set_method_call_timeout(bus, timeout)) < 0 || (result = sd_bus_start(bus)) < 0) {
        sd_bus_flush_close_unref(bus);
        return std::unexpected(detail::busError(result));
    }
    // The pump takes over the bus here and closes it later, so nothing may unref it afterwards.
    return std::make_shared<DBusConnection>(Private(), detail::BusPump::start(bus));
}

std::expected<std::shared_ptr<DBusConnection>, Error> DBusConnection::openSystemBus() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return open(address != nullptr && *address != '\0' ? std::string(address)
                                                        : std::string(kDefaultSystemBusAddress));
}

std::expected<std::shared_ptr<DBusConnection>, Error> DBusConnection::openSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return open(address);
    // Without an explicit address the socket is expected in the runtime directory: /run/user/1000
    // gives unix:path=/run/user/1000/bus. A missing or relative directory is refused with
    // ENOMEDIUM.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') {
        return std::unexpected(Error(std::string(kErrorDomain), ENOMEDIUM, "no session bus is named"));
    }
    return open("unix:path=" + std::string(runtime) + "/bus");
}

DBusConnection::DBusConnection(Private, std::shared_ptr<detail::BusPump> pump) : pump_(std::move(pump)) {}

// Posts the close to the D-Bus thread and does not wait for it; the posted task keeps the pump
// alive until it has run.
DBusConnection::~DBusConnection() { pump_->close(); }

std::expected<bool, Error> DBusConnection::nameHasOwner(const std::string& name) {
    bool owned = false;
    auto called = pump_->call([&](sd_bus* bus, sd_bus_error* error) {
        sd_bus_message* reply = nullptr;
        int result = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "NameHasOwner", error, &reply, "s", name.c_str());
        if (result >= 0) {
            int value = 0;
            // A reply that is not one Boolean fails the call rather than reading as "no owner".
            result = sd_bus_message_read(reply, "b", &value);
            owned = value != 0;
        }
        sd_bus_message_unref(reply);
        return result;
    });
    if (!called) return std::unexpected(called.error());
    return owned;
}

// The caller owns the returned descriptor and must close it.
std::expected<int, Error> DBusConnection::callReturningDescriptor(const DBusMethod& method,
                                                                 const std::vector<std::string>& arguments) {
    int descriptor = -1;
    const std::vector<DBusArgument> texts(arguments.begin(), arguments.end());
    auto called = pump_->call([&](sd_bus* bus, sd_bus_error* error) {
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        int result = newCall(bus, method, texts, &call);
        // A time-out of 0 selects the one open() set on the bus.
        if (result >= 0) result = sd_bus_call(bus, call, 0, error, &reply);
        int received = -1;
        if (result >= 0) result = sd_bus_message_read(reply, "h", &received);
        // The reply owns what it carries; the copy outlives it.
        if (result >= 0 && (descriptor = ::fcntl(received, F_DUPFD_CLOEXEC, 3)) < 0) result = -errno;
        sd_bus_message_unref(reply);
        sd_bus_message_unref(call);
        return result;
    });
    if (!called) return std::unexpected(called.error());
    return descriptor;
}

std::expected<std::vector<DBusValue>, Error> DBusConnection::call(const DBusMethod& method,
                                                                  const std::vector<DBusArgument>& arguments) {
    std::expected<std::vector<DBusValue>, Error> values;
    auto called = pump_->call([&](sd_bus* bus, sd_bus_error* error) {
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        int result = newCall(bus, method, arguments, &call);
        if (result >= 0) result = sd_bus_call(bus, call, 0, error, &reply);
        // A reply that cannot be decoded leaves its error in values while result stays
        // non-negative, so the pump reports success and the last return passes the decoding error
        // on. Decoding happens here because the reply may be used only under the pump's mutex.
        if (result >= 0) values = detail::decodeValues(reply);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(call);
        return result;
    });
    if (!called) return std::unexpected(called.error());
    return values;
}

std::expected<DBusValue, Error> DBusConnection::property(const std::string& destination, const std::string& path,
                                                         const std::string& interface, const std::string& name) {
    // Get answers with one variant, which the decoder unwraps, so front() is the property's own
    // value.
    auto reply = call({destination, path, kPropertiesInterface, "Get"}, {interface, name});
    if (!reply) return std::unexpected(reply.error());
    if (reply->size() != 1) return std::unexpected(Error(std::string(kErrorDomain), EBADMSG, "Get answered no value"));
    return std::move(reply->front());
}

std::expected<DBusDictionary, Error> DBusConnection::allProperties(const std::string& destination,
                                                                   const std::string& path,
                                                                   const std::string& interface) {
    auto reply = call({destination, path, kPropertiesInterface, "GetAll"}, {interface});
    if (!reply) return std::unexpected(reply.error());
    // The decoder picks the dictionary type from the signature, so a GetAll answer without entries
    // gives an empty dictionary and not an error.
    const auto* properties = reply->size() == 1 ? dbusValueAs<DBusDictionary>(reply->front()) : nullptr;
    if (properties == nullptr) {
        return std::unexpected(Error(std::string(kErrorDomain), EBADMSG, "GetAll answered no dictionary"));
    }
    return *properties;
}

// The handler runs on the D-Bus thread with the pump's mutex released, and may run before this
// function returns.
std::expected<DBusMatch, Error> DBusConnection::matchSignal(const DBusSignalRule& rule,
                                                            std::function<void(const DBusSignal&)> handler) {
    // The match and the pump share this flag: clearing it stops an already queued signal too,
    // since the pump tests it just before calling the handler.
    auto active = std::make_shared<std::atomic<bool>>(true);
    auto id = pump_->addMatch(rule, std::move(handler), active);
    if (!id) return std::unexpected(id.error());
    return DBusMatch(pump_, *id, std::move(active));
}

}  // namespace platform
