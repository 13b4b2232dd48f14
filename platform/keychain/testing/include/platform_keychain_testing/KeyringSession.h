#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "testbed/ChildProcess.h"
#include "testbed/PrivateBus.h"
#include "testbed/ScopedEnv.h"

namespace platform_keychain_testing {

// A private session bus (testbed::PrivateBus) and a gnome-keyring-daemon on it, both children
// of the test, started without daemonizing. The
// keyring's files live under XDG_DATA_HOME and its sockets under XDG_RUNTIME_DIR, which the
// caller has pointed into a temporary folder (testbed::ScopedHome) beforehand. The login
// keyring is created and unlocked with the given password, handed over on standard input.
//
// While the session lives, DBUS_SESSION_BUS_ADDRESS names its bus and DISPLAY is empty.
class KeyringSession {
public:
    // Fails with a message naming what went wrong, such as a program that is not installed.
    static std::expected<std::unique_ptr<KeyringSession>, std::string> start(
        const std::string& loginPassword);

    ~KeyringSession();

    const std::string& busAddress() const { return bus_->address(); }
    pid_t busPid() const { return bus_->pid(); }
    pid_t keyringPid() const { return keyring_->pid(); }

    // Locks the default collection through the Secret Service, as a screen lock would.
    std::expected<void, std::string> lockDefaultCollection();

    // Ends the keyring daemon, then the bus, by their process ids and waits for both; true when
    // both ended on request and neither process exists any more. Called by the destructor when
    // a test did not.
    bool stop();

private:
    explicit KeyringSession(std::unique_ptr<testbed::PrivateBus> bus) : bus_(std::move(bus)) {}

    std::expected<void, std::string> waitForDefaultCollection();

    std::unique_ptr<testbed::PrivateBus> bus_;
    std::optional<testbed::ChildProcess> keyring_;
    testbed::ScopedEnv environment_;
    bool stopped_ = false;
};

}  // namespace platform_keychain_testing
