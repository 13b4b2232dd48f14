#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbus/DBusSignal.h"
#include "platform_dbus_testing/MockValue.h"
#include "testbed/ChildProcess.h"

namespace platform_dbus_testing {

// python3-dbusmock with one of its templates, serving on a private bus as that bus's system
// bus; a child of the test.
class DBusMock {
public:
    // Starts the template and waits until it owns `busName` on the bus.
    static std::expected<std::unique_ptr<DBusMock>, std::string> start(const std::string& busAddress,
                                                                      const std::string& templateName,
                                                                      const std::string& busName);

    ~DBusMock();

    // Has the mock object at `path` emit a signal, through dbusmock's EmitSignal. The arguments
    // may be booleans, integers, doubles and strings.
    std::expected<void, std::string> emitSignal(const std::string& path, const std::string& interface,
                                                const std::string& member,
                                                const std::vector<platform::DBusValue>& arguments);

    // Calls a method on one of the mock's objects (the template's helpers on its own object, or
    // org.freedesktop.DBus.Mock's AddProperty and UpdateProperties on any). Gives the text or
    // object path the reply starts with (the path a helper made), empty when it has none.
    std::expected<std::string, std::string> call(const std::string& path, const std::string& interface,
                                                 const std::string& member, const std::vector<MockValue>& arguments);

    // The inhibitors the logind template holds now (its ListInhibitors), each as its "what",
    // "who", "why" and "mode" joined by blanks. One leaves the list when its descriptor closes.
    std::expected<std::vector<std::string>, std::string> logindInhibitors();

    // Ends the mock by its process id and waits for it.
    bool stop();

private:
    DBusMock(testbed::ChildProcess process, std::string busAddress, std::string busName)
        : process_(std::move(process)), busAddress_(std::move(busAddress)), busName_(std::move(busName)) {}

    testbed::ChildProcess process_;
    std::string busAddress_;
    std::string busName_;
};

// Sends a signal onto the bus from a connection of its own (same argument kinds as above).
std::expected<void, std::string> sendSignal(const std::string& busAddress, const std::string& path,
                                            const std::string& interface, const std::string& member,
                                            const std::vector<platform::DBusValue>& arguments);
// The same with typed values, containers among them.
std::expected<void, std::string> sendSignal(const std::string& busAddress, const std::string& path,
                                            const std::string& interface, const std::string& member,
                                            const std::vector<MockValue>& arguments);

}  // namespace platform_dbus_testing
