/*
 * Runs a dbusmock template as a child process and drives it over a private bus. Starting spawns
 * the interpreter and polls the bus until the template's name is owned; the object handed out then
 * serves the calls. Each later operation opens a connection of its own, builds one message, sends
 * it and closes again, so the mock object keeps no connection between calls. Errors from sd-bus
 * are carried as negative results through the building steps and turned into text at the end. The
 * free functions send signals straight onto the bus and need no mock.
 */
#include "platform_dbus_testing/DBusMock.h"

#include <chrono>
#include <thread>

#include "TestMessages.h"
#include "platform/dbus/DBusConnection.h"

namespace platform_dbus_testing {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(15);
// sd_bus_call takes microseconds, so this is 5 seconds.
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

// The D-Bus signature of the values, one complete type each.
std::string signatureOf(const std::vector<platform::DBusValue>& values) {
    // Containers are not sent this way: '?' makes the call fail.
    static const char types[] = {'?', 'b', 'x', 't', 'd', 's', '?', '?', '?'};
    // The table is indexed by the variant's alternative, so a new alternative must get a letter
    // here. Only the count is checked; the order has to be kept by hand.
    static_assert(std::size(types) == std::variant_size_v<platform::DBusValueBase>);
    std::string signature;
    // The values true, int64 -5 and a string give "bxs".
    for (const auto& value : values) signature.push_back(types[value.index()]);
    return signature;
}

// Holds one reference and drops it on every return path; unref accepts null, so a message that was
// never created is fine. Declared after the client in each function, it is released before the
// connection closes. Pass its address and do not copy it, as a copy would drop the same reference
// again.
struct Message {
    sd_bus_message* message = nullptr;
    ~Message() { sd_bus_message_unref(message); }
};

}  // namespace

std::expected<std::unique_ptr<DBusMock>, std::string> DBusMock::start(const std::string& busAddress,
                                                                     const std::string& templateName,
                                                                     const std::string& busName) {
    // The interpreter that has python3-dbusmock, whatever comes first on the PATH.
    auto process = testbed::ChildProcess::spawn(
        {.arguments = {"/usr/bin/python3", "-m", "dbusmock", "--template", templateName},
         .environment = testbed::environmentWith({"DBUS_SYSTEM_BUS_ADDRESS=" + busAddress})});
    if (!process) return std::unexpected(process.error());
    // The constructor is private, which rules out make_unique. From here on the child has an
    // owner: each early return below destroys the mock, and its destructor ends the process.
    std::unique_ptr<DBusMock> mock(new DBusMock(std::move(*process), busAddress, busName));

    auto connection = platform::DBusConnection::open(busAddress);
    if (!connection) return std::unexpected("cannot connect to the private bus: " + connection.error().description());
    // Nothing announces that the template is loaded; its name appears when it is.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // A query that fails counts as "not yet" and is tried again until the deadline. The steady
    // clock keeps the wait unaffected by changes of the system time.
    while (std::chrono::steady_clock::now() < deadline) {
        auto owned = (*connection)->nameHasOwner(busName);
        if (owned && *owned) return mock;
        // Without this check a template that fails to load would cost the whole 15 seconds and be
        // reported as a timeout.
        if (mock->process_.hasExited()) return std::unexpected("dbusmock ended while starting " + templateName);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::unexpected("dbusmock did not own " + busName + " in time");
}

// Also runs after an explicit stop(), so process_.stop() can be called twice for one child.
DBusMock::~DBusMock() { stop(); }

bool DBusMock::stop() { return process_.stop(); }

std::expected<void, std::string> DBusMock::emitSignal(const std::string& path, const std::string& interface,
                                                      const std::string& member,
                                                      const std::vector<platform::DBusValue>& arguments) {
    auto client = detail::TestClient::open(busAddress_);
    if (!client) return std::unexpected(client.error());
    Message call;
    int result = sd_bus_message_new_method_call(client->bus(), &call.message, busName_.c_str(), path.c_str(),
                                                "org.freedesktop.DBus.Mock", "EmitSignal");
    // Each step runs only while the result is not negative. The first failure is therefore the one
    // reported, and no step touches a message that could not be created.
    if (result >= 0) {
        result = sd_bus_message_append(call.message, "sss", interface.c_str(), member.c_str(),
                                       signatureOf(arguments).c_str());
    }
    // The last parameter is an array of variants: array elements must share one type, so arguments
    // of different kinds are each wrapped. The signature sent before it tells the mock which types
    // to emit.
    if (result >= 0) result = sd_bus_message_open_container(call.message, 'a', "v");
    if (result >= 0) result = detail::appendValues(call.message, arguments, true);
    if (result >= 0) result = sd_bus_message_close_container(call.message);
    if (result < 0) return std::unexpected("cannot build EmitSignal: " + detail::describe(result));
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The reply's contents are not wanted, but the call still blocks for it, so a refusal by the
    // mock comes back as an error here.
    result = sd_bus_call(client->bus(), call.message, kCallTimeoutUsec, &error, nullptr);
    // The text is built before the error is freed, because describe() reads the name and message
    // the error owns.
    std::string failure = result < 0 ? detail::describe(result, &error) : std::string();
    sd_bus_error_free(&error);
    if (result < 0) return std::unexpected("EmitSignal failed: " + failure);
    return {};
}

std::expected<std::string, std::string> DBusMock::call(const std::string& path, const std::string& interface,
                                                      const std::string& member,
                                                      const std::vector<MockValue>& arguments) {
    auto client = detail::TestClient::open(busAddress_);
    if (!client) return std::unexpected(client.error());
    Message call;
    int result = sd_bus_message_new_method_call(client->bus(), &call.message, busName_.c_str(), path.c_str(),
                                                interface.c_str(), member.c_str());
    if (result >= 0) result = detail::appendMockValues(call.message, arguments);
    if (result < 0) return std::unexpected("cannot build " + member + ": " + detail::describe(result));
    sd_bus_error error = SD_BUS_ERROR_NULL;
    Message reply;
    result = sd_bus_call(client->bus(), call.message, kCallTimeoutUsec, &error, &reply.message);
    std::string failure = result < 0 ? detail::describe(result, &error) : std::string();
    sd_bus_error_free(&error);
    if (result < 0) return std::unexpected(member + " failed: " + failure);
    char type = 0;
    // An empty reply, one that cannot be peeked at and one starting with another type, such as
    // "u", all give an empty text and not an error.
    if (sd_bus_message_peek_type(reply.message, &type, nullptr) <= 0 || (type != 's' && type != 'o')) return "";
    const char* text = nullptr;
    if (sd_bus_message_read_basic(reply.message, type, &text) <= 0 || text == nullptr) {
        return std::unexpected("cannot read the reply of " + member);
    }
    // The pointer refers to memory of the reply, which is released on return, hence the copy.
    return std::string(text);
}

std::expected<std::vector<std::string>, std::string> DBusMock::logindInhibitors() {
    auto client = detail::TestClient::open(busAddress_);
    if (!client) return std::unexpected(client.error());
    sd_bus_error error = SD_BUS_ERROR_NULL;
    Message reply;
    // This helper takes no timeout, so the connection's default applies and not kCallTimeoutUsec.
    int result = sd_bus_call_method(client->bus(), busName_.c_str(), "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply.message, "");
    std::string failure = result < 0 ? detail::describe(result, &error) : std::string();
    sd_bus_error_free(&error);
    if (result < 0) return std::unexpected("ListInhibitors failed: " + failure);
    std::vector<std::string> inhibitors;
    result = sd_bus_message_enter_container(reply.message, 'a', "(ssssuu)");
    // Entering the array gives a positive result, and a read at its end gives 0, which ends the
    // loop; a negative result ends it as a failure.
    while (result > 0) {
        const char* fields[4] = {};
        std::uint32_t uid = 0;
        std::uint32_t pid = 0;
        // The two numbers are not used, but the structure has to be read whole to reach the next
        // one.
        result = sd_bus_message_read(reply.message, "(ssssuu)", &fields[0], &fields[1], &fields[2], &fields[3], &uid,
                                     &pid);
        if (result > 0) {
            inhibitors.push_back(std::string(fields[0]) + " " + fields[1] + " " + fields[2] + " " + fields[3]);
        }
    }
    // Entries read before a failure are dropped: the caller gets the full list or an error.
    if (result < 0) return std::unexpected("cannot read ListInhibitors: " + detail::describe(result));
    return inhibitors;
}

namespace {

// Shared by both sendSignal overloads. `append` fills in the body and returns a negative errno on
// failure, in which case nothing is sent.
template <class Append>
std::expected<void, std::string> sendWith(const std::string& busAddress, const std::string& path,
                                          const std::string& interface, const std::string& member, Append append) {
    auto client = detail::TestClient::open(busAddress);
    if (!client) return std::unexpected(client.error());
    Message signal;
    int result =
        sd_bus_message_new_signal(client->bus(), &signal.message, path.c_str(), interface.c_str(), member.c_str());
    if (result >= 0) result = append(signal.message);
    if (result >= 0) result = sd_bus_send(client->bus(), signal.message, nullptr);
    // Sending may only queue the message. Flushing here writes it out while a failure can still be
    // reported, which the client's destructor could not do.
    if (result >= 0) result = sd_bus_flush(client->bus());
    if (result < 0) return std::unexpected("cannot send the signal: " + detail::describe(result));
    return {};
}

}  // namespace

// The arguments go unwrapped, unlike in emitSignal, so the receiver sees the signature "xs" for an
// int64 and a string. An empty value or a container makes the append fail.
std::expected<void, std::string> sendSignal(const std::string& busAddress, const std::string& path,
                                            const std::string& interface, const std::string& member,
                                            const std::vector<platform::DBusValue>& arguments) {
    return sendWith(busAddress, path, interface, member,
                    [&](sd_bus_message* message) { return detail::appendValues(message, arguments, false); });
}

// Unlike the overload above, this one can send narrow integers, object paths and containers, since
// each value names its type.
std::expected<void, std::string> sendSignal(const std::string& busAddress, const std::string& path,
                                            const std::string& interface, const std::string& member,
                                            const std::vector<MockValue>& arguments) {
    return sendWith(busAddress, path, interface, member,
                    [&](sd_bus_message* message) { return detail::appendMockValues(message, arguments); });
}

}  // namespace platform_dbus_testing
