#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "testbed/ChildProcess.h"

namespace testbed {

// A dbus-daemon of the test's own, a child of the test: no service folders (nothing is
// activated), every name may be owned, every message sent. Its configuration and socket live in
// `folder`; `type` is the well-known bus it stands in for.
class PrivateBus {
public:
    enum class Type { session, system };

    // Fails with a message naming what went wrong, such as dbus-daemon not being installed.
    static std::expected<std::unique_ptr<PrivateBus>, std::string> start(const std::filesystem::path& folder,
                                                                         Type type);

    ~PrivateBus();

    const std::string& address() const { return address_; }
    pid_t pid() const { return daemon_.pid(); }

    // Ends the daemon by its process id and waits for it; true when it ended on request.
    bool stop();

private:
    PrivateBus(ChildProcess daemon, std::string address)
        : daemon_(std::move(daemon)), address_(std::move(address)) {}

    ChildProcess daemon_;
    std::string address_;
};

}  // namespace testbed
