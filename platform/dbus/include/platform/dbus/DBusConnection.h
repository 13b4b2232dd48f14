#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dbus/DBusMatch.h"
#include "platform/dbus/DBusSignal.h"
#include "platform/dbus/DBusSignalRule.h"
#include "platform/error/Error.h"

namespace platform {

namespace detail {
class BusPump;
}

// A method of an object on the bus.
struct DBusMethod {
    std::string destination;
    std::string path;
    std::string interface;
    std::string member;
};

// An object path as a method argument (a plain string goes as a text).
struct DBusObjectPath {
    std::string value;
};

// An empty dictionary of variants ("a{sv}"): the options of a call that sets none.
struct DBusNoOptions {};

// One argument of a method call, of a basic type or no options.
using DBusArgument = std::variant<bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, double, std::string,
                                  DBusObjectPath, DBusNoOptions>;

// A client connection to a message bus over sd-bus. The bus's descriptor is watched on one
// process-wide Asio thread, which reads incoming messages and delivers matched signals there.
// Method calls block the calling thread for at most kMethodCallTimeout (sd-bus would wait 25 s).
class DBusConnection {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::chrono::milliseconds kMethodCallTimeout{2000};
    static constexpr std::string_view kDefaultSystemBusAddress = "unix:path=/run/dbus/system_bus_socket";
    // Errors of the bus carry this domain, the errno sd-bus gave, and the bus's error name and text.
    static constexpr std::string_view kErrorDomain = "org.freedesktop.DBus.Error";

    // Connects and registers with the bus at a D-Bus address ("unix:path=…").
    static std::expected<std::shared_ptr<DBusConnection>, Error> open(const std::string& address);
    // The system bus: DBUS_SYSTEM_BUS_ADDRESS when set, else the standard socket.
    static std::expected<std::shared_ptr<DBusConnection>, Error> openSystemBus();
    // The session bus: DBUS_SESSION_BUS_ADDRESS when set, else "bus" in XDG_RUNTIME_DIR; fails
    // when neither names one, or for "disabled:".
    static std::expected<std::shared_ptr<DBusConnection>, Error> openSessionBus();

    DBusConnection(Private, std::shared_ptr<detail::BusPump> pump);
    DBusConnection(const DBusConnection&) = delete;
    DBusConnection& operator=(const DBusConnection&) = delete;
    // Closes the connection on the bus thread; never waits for it.
    ~DBusConnection();

    // Whether some connection owns the name now (org.freedesktop.DBus.NameHasOwner).
    std::expected<bool, Error> nameHasOwner(const std::string& name);

    // Calls a method that takes texts and answers one file descriptor, such as logind's Inhibit.
    // The descriptor returned is a close-on-exec copy of the one in the reply; the caller owns it
    // and closes it.
    std::expected<int, Error> callReturningDescriptor(const DBusMethod& method,
                                                      const std::vector<std::string>& arguments);

    // Calls a method with basic-type arguments and gives the reply's values (variants unwrapped,
    // containers copied out as DBusValue). An error reply is the bus's error; a reply that cannot
    // be read (nested too deep, a descriptor) fails with EBADMSG.
    std::expected<std::vector<DBusValue>, Error> call(const DBusMethod& method,
                                                      const std::vector<DBusArgument>& arguments = {});

    // org.freedesktop.DBus.Properties.Get and GetAll on an object of `destination`.
    std::expected<DBusValue, Error> property(const std::string& destination, const std::string& path,
                                             const std::string& interface, const std::string& name);
    std::expected<DBusDictionary, Error> allProperties(const std::string& destination, const std::string& path,
                                                       const std::string& interface);

    // Delivers every signal that passes the rule to the handler, on the bus thread, until the
    // returned match or the connection goes. A signal that cannot be read is not delivered. The rule is in place on the bus when this returns.
    std::expected<DBusMatch, Error> matchSignal(const DBusSignalRule& rule,
                                                std::function<void(const DBusSignal&)> handler);

private:
    std::shared_ptr<detail::BusPump> pump_;
};

}  // namespace platform
