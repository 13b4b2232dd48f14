/*
 * Starts a dbus-daemon for a test and keeps it as a child process. start() writes a configuration
 * into the given folder, spawns the daemon and waits for the address it prints on a pipe; only
 * then is a PrivateBus made from the process and the address. stop() and the destructor end the
 * daemon.
 */
#include "testbed/PrivateBus.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "testbed/FirstLine.h"

namespace testbed {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(15);

// EXTERNAL admits a client by the user id the kernel reports for its socket; the policy lets it
// own any name and send to or eavesdrop on any other client.
std::string configuration(const std::filesystem::path& socket, PrivateBus::Type type) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>" +
           std::string(type == PrivateBus::Type::system ? "system" : "session") +
           "</type>\n"
           "  <listen>unix:path=" +
           socket.string() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

std::expected<std::unique_ptr<PrivateBus>, std::string> PrivateBus::start(const std::filesystem::path& folder,
                                                                          Type type) {
    const auto configurationFile = folder / "bus.conf";
    std::ofstream(configurationFile) << configuration(folder / "bus", type);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::unexpected("no pipe for the bus address");
    auto daemon =
        ChildProcess::spawn({.arguments = {"dbus-daemon", "--config-file=" + configurationFile.string(),
                                           "--nofork", "--nopidfile", "--print-address=3"},
                             .environment = environmentWith({}),
                             .extraDescriptor = ends[1]});
    // Without this close the parent would itself hold the pipe open, and a daemon that exits early
    // would show only as a time-out.
    close(ends[1]);
    if (!daemon) {
        close(ends[0]);
        return std::unexpected(daemon.error());
    }
    auto address = readFirstLine(ends[0], kStartTimeout, "dbus-daemon");
    close(ends[0]);
    if (!address) return std::unexpected(address.error());  // the daemon is stopped and reaped here
    return std::unique_ptr<PrivateBus>(new PrivateBus(std::move(*daemon), *address));
}

PrivateBus::~PrivateBus() { stop(); }

bool PrivateBus::stop() { return daemon_.stop(); }

}  // namespace testbed
