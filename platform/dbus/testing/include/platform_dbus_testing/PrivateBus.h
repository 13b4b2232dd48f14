#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform_keychain_testing/ChildProcess.h"

namespace platform_dbus_testing {

// A dbus-daemon of the test's own, a child of the test: no service folders (nothing is
// activated), every name may be owned, every message sent. Its socket lives in `folder`.
class PrivateBus {
public:
    // Fails with a message naming what went wrong, such as dbus-daemon not being installed.
    static std::expected<std::unique_ptr<PrivateBus>, std::string> start(const std::filesystem::path& folder);

    ~PrivateBus();

    const std::string& address() const { return address_; }

    // Ends the daemon by its process id and waits for it; true when it ended on request.
    bool stop();

private:
    PrivateBus(platform_keychain_testing::ChildProcess daemon, std::string address)
        : daemon_(std::move(daemon)), address_(std::move(address)) {}

    platform_keychain_testing::ChildProcess daemon_;
    std::string address_;
};

}  // namespace platform_dbus_testing
