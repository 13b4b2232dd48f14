// netbed up|down|status NAME: the network test bed by hand. `up` builds a bed and stays in the
// foreground, its daemons its children, until SIGINT or SIGTERM; `down` ends that process and
// waits until its namespaces are gone; `status` lists the namespaces, links and listening servers.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testbed/NetworkBed.h"
#include "testbed/RunProgram.h"

namespace {

// Holds one `NAME.pid` file per bed, the link between separate runs: `up` writes it, and `status`
// and `down` read it through `runningUp`. A file left by a killed run does no harm, because the
// pid in it is checked before use.
const std::filesystem::path kRecordFolder = "/run/tavrin-netbed";

// Exit code 2 marks a wrong command line, apart from the 1 that the verbs return on failure.
int usage() {
    std::cerr << "usage: netbed up|down|status NAME   (NAME: letters and digits, at most 5)\n";
    return 2;
}

// The name becomes part of a file path and of namespace names, so letters and digits alone keep
// slashes and dots out. "lab01" passes; "lab001" is too long and "a/b" has a bad character.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 5) return false;  // namespace and link names stay short
    for (const char c : name) {
        // The cast matters: `isalnum` is undefined for a negative `char`.
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string prefixOf(const std::string& name) { return "nb" + name; }
std::filesystem::path recordOf(const std::string& name) { return kRecordFolder / (name + ".pid"); }

// Goes by the names in /run/netns and not by the pid record, so it also finds namespaces whose
// `up` process is gone. If the folder cannot be opened, the loop has nothing to visit and the
// result is empty.
std::vector<std::string> namespacesOf(const std::string& name) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
        const std::string space = entry.path().filename().string();
        // "<prefix><role><pid>-<n>", role c, n or s
        const std::string prefix = prefixOf(name);
        // The size test comes first because the two later tests index one and two characters past
        // the prefix. With the prefix "nblab", "nblabc123-1" passes, while "nblab2c123-1" fails
        // because 2 is not a role letter.
        if (space.size() > prefix.size() + 1 && space.starts_with(prefix) &&
            std::string("cns").find(space[prefix.size()]) != std::string::npos &&
            std::isdigit(static_cast<unsigned char>(space[prefix.size() + 1]))) {
            found.push_back(space);
        }
    }
    return found;
}

// The pid recorded by `up NAME`, when that process still runs this program.
std::optional<pid_t> runningUp(const std::string& name) {
    std::ifstream record(recordOf(name));
    pid_t pid = 0;
    // A missing file, text that is not a number, and a pid of zero or less all count as no bed.
    if (!(record >> pid) || pid <= 0) return std::nullopt;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // After a crash the recorded pid may belong to another program, so both executables are
    // compared. An empty link means that the process is gone or its link cannot be read; testing
    // it first keeps two failed reads from passing as equal.
    if (exe.empty() || exe != self) return std::nullopt;
    return pid;
}

int up(const std::string& name) {
    if (runningUp(name)) {
        std::cerr << "netbed: a bed named " << name << " is already up\n";
        return 1;
    }
    // The signals are taken by sigwait below; the bed's children get the default handling back.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before the bed is built, so a signal that arrives during the build stays pending
    // until `sigwait` takes it, and the bed is still torn down in order.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto bed = testbed::NetworkBed::create(prefixOf(name));
    if (!bed) {
        std::cerr << "netbed: " << bed.error() << "\n";
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(kRecordFolder, error);
    // Written once the bed stands, so `down` finds nothing to stop during the build. The temporary
    // stream closes at the end of the statement, so the pid is in the file before the "up" line is
    // printed.
    std::ofstream(recordOf(name)) << ::getpid() << "\n";
    std::cout << "netbed " << name << " up: client " << (*bed)->client().name() << ", net " << (*bed)->net().name()
              << ", server " << (*bed)->server().name() << ", WireGuard " << (*bed)->wireguardEndpoint()
              << " (server key " << (*bed)->wireguardServerPublicKey() << "), OpenVPN "
              << testbed::NetworkBed::kServerAddress << ":" << testbed::NetworkBed::kOpenvpnPort << "/udp; folder "
              << (*bed)->folder().string() << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    // The bed goes before its record, so a `status` or `down` run during the teardown still finds
    // this process.
    bed->reset();
    std::filesystem::remove(recordOf(name), error);
    std::cout << "netbed " << name << " down" << std::endl;
    return 0;
}

// Prints the output whatever the exit status, so one failing command does not cut the listing
// short.
void show(const std::vector<std::string>& arguments) {
    const auto result = testbed::runProgram(arguments);
    std::cout << (result ? result->output : result.error() + "\n");
}

// The exit code follows the process alone: namespaces left behind are still listed under "not up",
// with exit code 1.
int status(const std::string& name) {
    const auto pid = runningUp(name);
    std::cout << "netbed " << name << ": " << (pid ? "up, pid " + std::to_string(*pid) : std::string("not up"))
              << "\n";
    for (const auto& space : namespacesOf(name)) {
        std::cout << "namespace " << space << "\n";
        show({"ip", "-n", space, "-brief", "address", "show"});
        // Sockets belong to a namespace, so `ss` has to run inside it; `-uln` lists listening UDP
        // sockets with numeric ports.
        show({"ip", "netns", "exec", space, "ss", "-H", "-uln"});
    }
    return pid ? 0 : 1;
}

int down(const std::string& name) {
    const auto pid = runningUp(name);
    if (!pid) {
        std::cerr << "netbed: no bed named " << name << " is up\n";
        // Without a process there is nothing to signal. Leftover namespaces are not deleted here,
        // but they turn the exit code into 1.
        return namespacesOf(name).empty() ? 0 : 1;
    }
    // A pidfd stays bound to one process even if its number is used again, so the signal and the
    // wait below concern the same process.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, *pid, 0));
    if (process < 0 || syscall(SYS_pidfd_send_signal, process, SIGTERM, nullptr, 0) != 0) {
        std::cerr << "netbed: cannot signal " << *pid << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    // `up` is not our child: its end is seen through the pidfd, within a bound.
    pollfd entry{process, POLLIN, 0};
    // `poll` gives 0 when the 30,000 ms run out and -1 on an error; both count as not ended.
    const bool ended = poll(&entry, 1, 30'000) > 0;
    close(process);
    // The process can end and still leave namespaces behind, so both are checked before reporting
    // success.
    if (!ended || !namespacesOf(name).empty()) {
        std::cerr << "netbed: the bed " << name << " did not go within 30 s\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, since `argv[2]` may be read only when both arguments are there.
    if (argc != 3 || !validName(argv[2])) return usage();
    const std::string verb = argv[1];
    const std::string name = argv[2];
    if (verb == "up") return up(name);
    if (verb == "down") return down(name);
    if (verb == "status") return status(name);
    return usage();
}
