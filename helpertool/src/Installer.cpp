/*
 * Installs the helper program with its configuration and starts it, and takes all of that away
 * again. Where systemd runs, install writes a socket unit and a service unit and lets systemctl
 * start them; elsewhere it ends the old daemon, spawns a new one and waits until that one says it
 * serves. Folders that had to be made are recorded on disk, so that removeInstallation can later
 * delete those that are empty and leave the rest. Most steps return an error text, and install
 * stops at the first one without undoing the steps before it.
 */
#include "helpertool/Installer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "helpertool/HelperEvents.h"
#include "helpertool/ServeLock.h"
#include "helpertool/Server.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/RunToEnd.h"

namespace helpertool {

namespace {

// A hang guard for the daemon's start, which waits for its line: it stays below the minute the
// client gives the whole installation.
constexpr auto kDaemonStartBound = std::chrono::seconds(30);
// How long a daemon that did not serve has to end on SIGTERM before SIGKILL.
constexpr auto kDaemonEndPatience = std::chrono::seconds(5);

// What the installer hears from the daemon it starts.
struct DaemonStart {
    // Guards the fields below, which the output callbacks write while startDaemon waits on
    // changed.
    std::mutex mutex;
    std::condition_variable changed;
    bool serving = false;
    // Set by the termination callback; it also ends the wait, so a daemon that dies at once does
    // not cost the full bound.
    bool ended = false;
    std::string said;  // its lines on standard error: why it did not serve
};

// Starts `serve --daemon` and waits until it serves. One that ends first, or does not serve
// within the bound, has failed, and is not left running: the installation's folders may be gone
// by the time it would serve.
std::expected<void, std::string> startDaemon(const Paths& paths) {
    std::vector<std::string> arguments{"serve", "--daemon"};
    if (paths.root != "/") arguments.insert(arguments.end(), {"--root", paths.root.string()});
    // Shared with the callbacks, because a daemon that serves outlives this function and its later
    // lines still need a valid object to write to.
    auto start = std::make_shared<DaemonStart>();
    // Takes the lock itself and runs the change before it returns, which is why the errorLine
    // callback may capture its line by reference.
    const auto tell = [start](const std::function<void(DaemonStart&)>& change) {
        std::lock_guard lock(start->mutex);
        change(*start);
        start->changed.notify_all();
    };
    auto daemon = platform::ChildProcess::spawn(
        {.path = paths.program().string(), .arguments = arguments},
        {.outputLine =
             [tell](const std::string& line) {
                 if (line == kServingLine) tell([](DaemonStart& heard) { heard.serving = true; });
             },
         .errorLine =
             [tell](const std::string& line) {
                 tell([&line](DaemonStart& heard) { heard.said += (heard.said.empty() ? "" : "; ") + line; });
             },
         .termination = [tell](int) { tell([](DaemonStart& heard) { heard.ended = true; }); }});
    if (!daemon) return std::unexpected("cannot start the helper: " + daemon.error().description());
    std::unique_lock lock(start->mutex);
    // The condition is tested before the first sleep, so a daemon that served or ended before the
    // lock was taken is not missed.
    start->changed.wait_for(lock, kDaemonStartBound, [&] { return start->serving || start->ended; });
    if (start->serving) return {};
    // SIGTERM first, then SIGKILL if the daemon has not ended in 5 seconds. The longest path
    // through here is thus 30 + 5 + 5 = 40 seconds.
    for (const int signal : {SIGTERM, SIGKILL}) {
        if (start->ended) break;
        daemon->signal(signal);
        start->changed.wait_for(lock, kDaemonEndPatience, [&] { return start->ended; });
    }
    return std::unexpected("the helper did not open its socket" +
                           (start->said.empty() ? std::string() : " (it said: " + start->said + ")"));
}

// A tool's usual places, for a configuration made from nothing.
std::optional<std::filesystem::path> findProgram(std::string_view key) {
    // The system VPN service runs charon in the foreground as charon-systemd.
    const std::string name = key == "wireguard_go" ? "wireguard-go" : key == "charon" ? "charon-systemd" : std::string(key);
    // The first executable match wins, so a tool present in both /usr/sbin and /usr/bin is taken
    // from /usr/sbin.
    for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/lib/ipsec"}) {
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::expected<void, std::string> makeFolder(const std::filesystem::path& folder, mode_t mode) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // An existing folder is no error, and chmod then sets the mode whatever the umask or the
    // earlier mode was. Only the folder itself is changed, not the parents made along with it.
    if (error || ::chmod(folder.c_str(), mode) != 0) return std::unexpected("cannot make " + folder.string());
    return {};
}

std::expected<void, std::string> write(const std::filesystem::path& file, std::string_view contents, mode_t mode) {
    if (auto written = platform::writeFileAtomically(file, contents, mode); !written) {
        return std::unexpected("cannot write " + file.string() + ": " + written.error().description());
    }
    return {};
}

// The folders that making `folder` makes: it and its missing parents, outermost first.
std::vector<std::filesystem::path> missingFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    // If only /opt exists, /opt/a/b gives /opt/a and then /opt/a/b. The walk stops at the root,
    // which is its own parent. It has to run before the folders are made, or nothing would be
    // missing.
    for (auto path = folder; path != path.parent_path() && !std::filesystem::exists(path, error);
         path = path.parent_path()) {
        missing.insert(missing.begin(), path);
    }
    return missing;
}

std::vector<std::filesystem::path> recordedFolders(const Paths& paths) {
    std::vector<std::filesystem::path> folders;
    // A missing or unreadable record counts as an empty one, and removal then leaves the parent
    // folders in place.
    const auto bytes = platform::readFileIfPresent(paths.madeFoldersRecord(), kMaxConfigurationSize);
    if (!bytes || !*bytes) return folders;
    std::string line;
    for (const auto byte : **bytes) {
        // A line counts only once its newline is read, so a last line cut short is ignored rather
        // than taken as a shorter path.
        if (byte != '\n') {
            line += static_cast<char>(byte);
            continue;
        }
        if (!line.empty()) folders.emplace_back(line);
        line.clear();
    }
    return folders;
}

// Adds to the record what this installation made; a reinstallation makes nothing, and the first
// one's folders stay recorded.
std::expected<void, std::string> recordMadeFolders(const Paths& paths, const std::vector<std::filesystem::path>& made) {
    auto folders = recordedFolders(paths);
    for (const auto& folder : made) {
        // Two folders with the same missing parent both report it, and a repeated installation may
        // report one already on record, so each path is added once.
        if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
    }
    std::string text;
    for (const auto& folder : folders) text += folder.string() + "\n";
    return write(paths.madeFoldersRecord(), text, 0644);
}

// The recorded folders that are empty now, innermost first; one that holds anything stays.
void removeMadeFolders(const Paths& paths, std::vector<std::filesystem::path> folders) {
    // A folder's path is longer than its parent's, so the longest first means children before
    // parents; a parent can only become empty after its children are gone.
    std::ranges::sort(folders, [](const auto& a, const auto& b) { return a.string().size() > b.string().size(); });
    const auto root = paths.root.lexically_normal();
    for (const auto& folder : folders) {
        // Only folders under the root are touched. With the root /srv/x, the entry /srv/y gives
        // "../y" and is skipped, and so is one that is not absolute. rmdir itself refuses a folder
        // that still holds something.
        const auto relative = folder.lexically_normal().lexically_relative(root);
        if (!folder.is_absolute() || relative.empty() || *relative.begin() == "..") continue;
        ::rmdir(folder.c_str());
    }
}

}  // namespace

// The arguments must not be empty, as the failure message names the first one. A run that takes
// longer than 30 seconds or ends badly is an error.
std::expected<void, std::string> systemctl(const HelperConfig& config, std::vector<std::string> arguments) {
    const auto path = config.program("systemctl");
    if (!path) return std::unexpected("helper.conf names no systemctl");
    const auto result = platform::runToEnd({.path = path->string(), .arguments = arguments}, std::chrono::seconds(30));
    if (!result || !result->succeeded()) return std::unexpected("systemctl " + arguments.front() + " failed");
    return {};
}

// A file that is missing, unreadable or does not parse gives a default configuration, without
// telling the caller which it was. Such a configuration names no programs, so systemctl() then
// fails at its first test.
HelperConfig installedConfig(const Paths& paths) {
    const auto bytes = platform::readFileIfPresent(paths.configuration(), kMaxConfigurationSize);
    if (bytes && *bytes) {
        if (auto parsed = parseHelperConfig(std::string((*bytes)->begin(), (*bytes)->end()))) return *parsed;
    }
    return {};
}

// One socket unit listens on both sockets, so enabling or disabling this single unit covers the
// two.
std::string socketUnitText(const Paths& paths) {
    return "[Unit]\n"
           "Description=Tavrin helper sockets\n"
           "\n"
           "[Socket]\n"
           "ListenStream=" + paths.helperSocket().string() + "\n"
           "ListenStream=" + paths.systemVPNSocket().string() + "\n"
           "SocketMode=0666\n"
           "DirectoryMode=0755\n"
           "\n"
           "[Install]\n"
           "WantedBy=sockets.target\n";
}

std::string serviceUnitText(const Paths& paths) {
    std::string exec = paths.program().string() + " serve";
    // The root is passed on only when it is not "/", just as in startDaemon, so that the started
    // helper works on the same folders as this installation.
    if (paths.root != "/") exec += " --root " + paths.root.string();
    return "[Unit]\n"
           "Description=Tavrin helper\n"
           "Requires=tavrin-helper.socket\n"
           "After=tavrin-helper.socket\n"
           "\n"
           "[Service]\n"
           "ExecStart=" + exec + "\n"
           "NoNewPrivileges=yes\n"
           "PrivateTmp=yes\n"
           "ProtectHome=read-only\n"
           "Restart=on-failure\n";
}

// A reinstallation keeps the program paths and settings already in the file; only a first one
// searches for programs. The user id, the client executables and the bundle's place come from the
// options both times.
HelperConfig installationConfig(const Paths& paths, const InstallOptions& options) {
    HelperConfig config;
    if (std::filesystem::exists(paths.configuration())) {
        config = installedConfig(paths);
    } else {
        for (const auto key : programKeys()) {
            if (auto found = findProgram(key)) config.programs.emplace(std::string(key), *found);
        }
        // The gnome back-end is chosen only when both of its tools were found; with either
        // missing, the choice is record.
        config.proxyBackend = config.program("gsettings") && config.program("setpriv") ? "gnome" : "record";
    }
    config.allowedUid = options.uid;
    config.clientExecutables = options.clientExecutables;
    config.bundleCopy = options.source;
    return config;
}

std::expected<void, std::string> install(const Paths& paths, const InstallOptions& options) {
    // The program is read into memory before anything is changed, so an unreadable source leaves
    // the present installation and its daemon alone.
    const auto program = platform::readFile(options.source, kMaxProgramSize, {.followLinks = true, .ownedByUser = false});
    if (!program) return std::unexpected("cannot read " + options.source.string());
    const auto config = installationConfig(paths, options);

    // Asked once and kept, so that all later steps follow the same way of starting the helper.
    const bool systemd = usesSystemd(paths);
    if (!systemd) {
        // The old daemon ends first; its lock goes with this scope, before the new one starts.
        if (auto stopped = ServeLock::takeOver(paths, std::chrono::seconds(5)); !stopped)
            return std::unexpected(stopped.error());
    }
    // Gathered for all the folders before the first is made: making one could create a parent of
    // another, which would then no longer count as missing.
    std::vector<std::filesystem::path> madeFolders;
    for (const auto& folder : {paths.programFolder(), paths.configurationFolder(), paths.stateFolder(),
                               paths.unitFolder()}) {
        if (folder == paths.unitFolder() && !systemd) continue;
        std::ranges::move(missingFolders(folder), std::back_inserter(madeFolders));
    }
    // makeFolder sets these modes on folders that exist already, too, so a reinstallation restores
    // them. The state folder is open to its owner alone.
    for (const auto& [folder, mode] : {std::pair{paths.programFolder(), mode_t{0755}},
                                       std::pair{paths.configurationFolder(), mode_t{0755}},
                                       std::pair{paths.stateFolder(), mode_t{0700}}}) {
        if (auto made = makeFolder(folder, mode); !made) return made;
    }
    // Recorded before the program and configuration are written, so that a failure further on
    // still leaves removal its list.
    if (auto recorded = recordMadeFolders(paths, madeFolders); !recorded) return recorded;
    if (auto written = platform::writeFileAtomically(paths.program(), std::span(*program), 0755); !written) {
        return std::unexpected("cannot write " + paths.program().string());
    }
    if (auto written = write(paths.configuration(), config.text(), 0644); !written) return written;

    if (systemd) {
        if (auto made = makeFolder(paths.unitFolder(), 0755); !made) return made;
        if (auto written = write(paths.socketUnit(), socketUnitText(paths), 0644); !written) return written;
        if (auto written = write(paths.serviceUnit(), serviceUnitText(paths), 0644); !written) return written;
        // The order counts: the reload makes systemd read the new unit files, enable --now opens
        // the sockets, and try-restart replaces a service that is already running with the new
        // program. If none is running, try-restart does nothing.
        for (auto arguments : {std::vector<std::string>{"daemon-reload"},
                               std::vector<std::string>{"enable", "--now", "tavrin-helper.socket"},
                               std::vector<std::string>{"try-restart", "tavrin-helper.service"}}) {
            if (auto done = systemctl(config, arguments); !done) return done;
        }
        return {};
    }

    // Without systemd: a daemon of its own, found again by its pid file.
    std::error_code ignored;
    // A socket file left behind by the old daemon can keep a new one from binding to the same
    // path. The old daemon has already given up its lock above, so nobody is serving on it.
    std::filesystem::remove(paths.helperSocket(), ignored);
    return startDaemon(paths);
}

std::expected<void, std::string> removeInstallation(const Paths& paths, bool fromHelper) {
    // The configuration and the record are read before anything is deleted: the systemctl calls
    // need the path from the one, and removeMadeFolders needs the list from the other.
    const auto config = installedConfig(paths);
    const auto madeFolders = recordedFolders(paths);
    std::error_code ignored;
    if (usesSystemd(paths)) {
        // The units go first: nothing may start the helper again meanwhile.
        systemctl(config, {"disable", "tavrin-helper.socket"});
        std::filesystem::remove(paths.socketUnit(), ignored);
        std::filesystem::remove(paths.serviceUnit(), ignored);
        // Run after the unit files are gone, so that systemd forgets them. The results of both
        // systemctl calls are ignored, and a machine without a usable systemctl still gets its
        // files removed.
        systemctl(config, {"daemon-reload"});
    }
    std::filesystem::remove_all(paths.configurationFolder(), ignored);
    std::filesystem::remove_all(paths.programFolder(), ignored);
    std::filesystem::remove_all(paths.stateFolder(), ignored);
    // When the helper removes itself the run folder is left in place.
    if (!fromHelper) std::filesystem::remove_all(paths.runFolder(), ignored);
    // Comes last, because the parents can only be empty once the helper's own folders are gone.
    removeMadeFolders(paths, madeFolders);
    // Success is judged by what is still on disk, as the errors of the single steps were ignored.
    // Just these four files count; a leftover state or run folder does not make the removal fail.
    const bool left = std::filesystem::exists(paths.program()) || std::filesystem::exists(paths.configuration()) ||
                      std::filesystem::exists(paths.socketUnit()) || std::filesystem::exists(paths.serviceUnit());
    if (left) return std::unexpected("files of the helper are left");
    return {};
}

// Tells whether a regular file and every folder above it belong to root and are writable by
// neither group nor others. Mode 0755 passes at each level, while 0775 anywhere on the way gives
// false.
bool isTrustedCopy(const std::filesystem::path& file) {
    std::error_code error;
    // Links are resolved first, so the walk below covers the folders that really hold the file and
    // not those of a link to it.
    const auto canonical = std::filesystem::canonical(file, error);
    if (error) return false;
    struct stat status {};
    if (::stat(canonical.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // The walk begins with the file itself and tests the root folder too before it answers true. A
    // failing stat anywhere gives false.
    for (auto path = canonical;; path = path.parent_path()) {
        if (::stat(path.c_str(), &status) != 0) return false;
        if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            // A sticky folder (as /tmp) still lets others swap names inside it.
            return false;
        }
        if (path == path.root_path()) return true;
    }
}

// The folder systemd keeps at run time tells whether it is running, not merely installed. An error
// while looking counts as no, and install then starts a daemon of its own.
bool usesSystemd(const Paths& paths) {
    std::error_code error;
    return std::filesystem::is_directory(paths.systemdRunFolder(), error);
}

}  // namespace helpertool
