#include "testbed/PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace testbed {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(15);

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

// The first line the daemon prints on the descriptor, within the time-out.
std::expected<std::string, std::string> readAddress(int descriptor) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::unexpected("dbus-daemon did not print its address in time");
        pollfd entry{descriptor, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count <= 0) return std::unexpected("dbus-daemon ended before it printed its address");
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text.substr(0, text.find('\n'));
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
    close(ends[1]);
    if (!daemon) {
        close(ends[0]);
        return std::unexpected(daemon.error());
    }
    auto address = readAddress(ends[0]);
    close(ends[0]);
    if (!address) return std::unexpected(address.error());  // the daemon is stopped and reaped here
    return std::unique_ptr<PrivateBus>(new PrivateBus(std::move(*daemon), *address));
}

PrivateBus::~PrivateBus() { stop(); }

bool PrivateBus::stop() { return daemon_.stop(); }

}  // namespace testbed
