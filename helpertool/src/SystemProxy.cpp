/*
 * Turns the SOCKS proxy setting on and off, either as a mere record in a file or in a user's GNOME
 * desktop. The GNOME backend saves the user's own values before its first change, puts them back
 * on disable and then deletes the saved file, so a readable state file means there is a change to
 * undo. restoreAny relies on this after a crash: it reads the file and runs the usual disable. The
 * desktop's values are read and written by running gsettings as that user through Tools.
 */
#include "helpertool/SystemProxy.h"

#include <pwd.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"
#include "platform/json/Json.h"

namespace helpertool {

namespace {

constexpr std::size_t kMaxStateSize = 4096;

// A missing, unreadable or malformed file and one whose top level is not an object all give
// nullopt, so callers treat a damaged state as no state.
std::optional<nlohmann::json> readJSON(const std::filesystem::path& file) {
    const auto bytes = platform::readFileIfPresent(file, kMaxStateSize);
    if (!bytes || !*bytes) return std::nullopt;
    auto document = platform::json::parse(**bytes);
    if (!document || !document->is_object()) return std::nullopt;
    return std::move(*document);
}

// The folder is set to 0700 on each write, an existing one included. The result speaks for the
// file alone; a folder that could not be made shows up as a failed write.
bool writeJSON(const std::filesystem::path& file, const nlohmann::ordered_json& value) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    ::chmod(file.parent_path().c_str(), 0700);
    return platform::writeFileAtomically(file, value.dump(), 0600).has_value();
}

// Leaves the desktop alone and ignores the user: port 1080 enabled is stored as enabled true with
// port 1080, and disabling stores false with a null port.
class RecordProxy : public ProxyBackend {
public:
    RecordProxy(const Paths& paths, HelperEvents& events) : file_(paths.privateFolder() / "proxy.json"), events_(events) {}

    void enable(uid_t, std::uint16_t port) override { write({{"enabled", true}, {"port", port}}); }
    void disable(uid_t) override { write({{"enabled", false}, {"port", nullptr}}); }
    void restoreAny() override {
        // Writes only when the record says enabled, so a start with no record creates none.
        if (const auto state = readJSON(file_); state && state->value("enabled", false)) disable(0);
    }

private:
    void write(const nlohmann::ordered_json& value) {
        if (!writeJSON(file_, value)) events_.generalLog("Proxy: could not write " + file_.string());
    }

    const std::filesystem::path file_;
    HelperEvents& events_;
};

struct DesktopUser {
    uid_t uid;
    gid_t gid;
    std::string home;
};

// getpwuid_r returns 0 with a null result when the user does not exist, hence the two tests. The
// strings of the entry lie in the buffer, so the home folder is copied out before it goes.
std::optional<DesktopUser> lookUpUser(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
    return DesktopUser{.uid = found->pw_uid, .gid = found->pw_gid, .home = found->pw_dir};
}

// A GVariant text as gsettings prints it, of the forms this backend writes back: a quoted
// string of safe characters, or a number.
bool isSettingValue(const std::string& value) {
    // Looks at characters only. The texts 'none', '' and 1080 pass, quotes included; a value with
    // a slash, a double quote or a line break does not.
    if (value.empty() || value.size() > 256) return false;
    for (const char c : value) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_' || c == ':' || c == '\'' || c == ' ';
        if (!safe) return false;
    }
    return true;
}

// The state file holds the uid and the three values as gsettings printed them. It is written
// before the first change and removed only after a successful undo.
class GnomeProxy : public ProxyBackend {
public:
    GnomeProxy(const Paths& paths, const Tools& tools, HelperEvents& events)
        : state_(paths.stateFolder() / "proxy.json"), tools_(tools), events_(events) {}

    void enable(uid_t peerUid, std::uint16_t port) override {
        const auto user = desktopUser(peerUid);
        if (!user) return;
        if (!readJSON(state_)) {
            // The user's own values, remembered once, before the first change.
            const auto mode = get(*user, "org.gnome.system.proxy", "mode");
            const auto host = get(*user, "org.gnome.system.proxy.socks", "host");
            const auto oldPort = get(*user, "org.gnome.system.proxy.socks", "port");
            // All three values or none: a partial record could not bring the setting back.
            if (!mode || !host || !oldPort) {
                events_.generalLog("Proxy: could not read the desktop's proxy setting");
                return;
            }
            // If the old values cannot be saved, the desktop is left unchanged.
            if (!writeJSON(state_, {{"uid", user->uid}, {"mode", *mode}, {"host", *host}, {"port", *oldPort}})) return;
        }
        // The mode goes last, so the desktop turns to the proxy only once host and port are right,
        // and a failure stops the chain before that. The inner quotes belong to the GVariant text
        // of a string; a port is a bare number. this-> is needed because the local variable hides
        // the method.
        const bool set = this->set(*user, "org.gnome.system.proxy.socks", "host", "'127.0.0.1'") &&
                         this->set(*user, "org.gnome.system.proxy.socks", "port", std::to_string(port)) &&
                         this->set(*user, "org.gnome.system.proxy", "mode", "'manual'");
        if (!set) events_.generalLog("Proxy: could not set the desktop's proxy setting");
    }

    void disable(uid_t peerUid) override {
        const auto state = readJSON(state_);
        // The saved uid wins over the caller's, so the values return to the desktop they were
        // taken from, whoever asks.
        const auto user = state ? lookUpUser(state->value("uid", uid_t{0})) : desktopUser(peerUid);
        if (!user) return;
        bool restored = false;
        if (state) {
            const std::string mode = state->value("mode", "");
            const std::string host = state->value("host", "");
            const std::string port = state->value("port", "");
            // All three texts are checked before the first is applied, so one bad value keeps the
            // whole record from gsettings. A saved mode 'auto' with host '' and port 0 is written
            // back as just those texts, the mode last.
            restored = isSettingValue(mode) && isSettingValue(host) && isSettingValue(port) &&
                       set(*user, "org.gnome.system.proxy.socks", "host", host) &&
                       set(*user, "org.gnome.system.proxy.socks", "port", port) &&
                       set(*user, "org.gnome.system.proxy", "mode", mode);
        }
        // With no record, a refused one or a failed write, switching the proxy off is the
        // fallback. If that fails too, the file stays, so a later disable or restoreAny can try
        // again.
        if (!restored && !set(*user, "org.gnome.system.proxy", "mode", "'none'")) {
            events_.generalLog("Proxy: could not restore the desktop's proxy setting");
            return;
        }
        // Forgetting the record lets the next enable save the user's values afresh.
        std::error_code ignored;
        std::filesystem::remove(state_, ignored);
    }

    void restoreAny() override {
        // The 0 does not pick a user here: disable reads the same file and takes the uid from it.
        if (readJSON(state_)) disable(0);
    }

private:
    // Root has no desktop of its own to change, so uid 0 stands for the configured proxy_user.
    // Both ways to fail are logged here, and callers just return.
    std::optional<DesktopUser> desktopUser(uid_t peerUid) {
        std::optional<uid_t> uid = peerUid;
        if (peerUid == 0) uid = tools_.config().proxyUser;
        if (!uid) {
            events_.generalLog("Proxy: a root caller needs proxy_user in helper.conf");
            return std::nullopt;
        }
        auto user = lookUpUser(*uid);
        if (!user) events_.generalLog("Proxy: no such user " + std::to_string(*uid));
        return user;
    }

    std::expected<platform::ProcessResult, std::string> gsettings(const DesktopUser& user,
                                                                  std::vector<std::string> arguments) {
        const auto gsettingsPath = tools_.config().program("gsettings");
        if (!gsettingsPath) return std::unexpected("helper.conf names no gsettings");
        // setpriv switches to the user's ids and groups before gsettings starts, so the setting
        // changed is the user's and not root's. The "--" ends setpriv's own options.
        std::vector<std::string> command{"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
                                         "--init-groups", "--", gsettingsPath->string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // The user's session is found by convention: uid 1000 gives /run/user/1000 and the bus
        // unix:path=/run/user/1000/bus, unless the configuration names another bus.
        const std::string runtime = "/run/user/" + std::to_string(user.uid);
        const auto& bus = tools_.config().sessionBus;
        return tools_.run("setpriv", std::move(command), std::nullopt,
                          {"HOME=" + user.home, "XDG_RUNTIME_DIR=" + runtime,
                           "DBUS_SESSION_BUS_ADDRESS=" + (bus ? *bus : "unix:path=" + runtime + "/bus")});
    }

    std::optional<std::string> get(const DesktopUser& user, const std::string& schema, const std::string& key) {
        const auto result = gsettings(user, {"get", schema, key});
        // A value must be exactly one line; empty or longer output counts as a failed read.
        if (!result || !result->succeeded() || result->outputLines.size() != 1) return std::nullopt;
        return result->outputLines.front();
    }

    bool set(const DesktopUser& user, const std::string& schema, const std::string& key, const std::string& value) {
        const auto result = gsettings(user, {"set", schema, key, value});
        return result && result->succeeded();
    }

    const std::filesystem::path state_;
    // Tools and events are held by reference and must outlive the backend; the path is a copy.
    const Tools& tools_;
    HelperEvents& events_;
};

}  // namespace

std::unique_ptr<ProxyBackend> makeRecordProxy(const Paths& paths, HelperEvents& events) {
    return std::make_unique<RecordProxy>(paths, events);
}

std::unique_ptr<ProxyBackend> makeGnomeProxy(const Paths& paths, const Tools& tools, HelperEvents& events) {
    return std::make_unique<GnomeProxy>(paths, tools, events);
}

}  // namespace helpertool
