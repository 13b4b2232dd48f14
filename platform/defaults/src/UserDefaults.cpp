#include "platform/defaults/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "DefaultsCoding.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/ReadFile.h"
#include "platform/files/SetAside.h"
#include "platform/json/Json.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/XdgDirectories.h"

namespace platform {

struct UserDefaults::Registration {
    std::string key;
    std::shared_ptr<DispatchQueue> queue;
    Observer observer;
    // Cleared on removal, so that calls already queued do nothing.
    std::atomic<bool> active{true};
};

namespace {

struct Suites {
    std::mutex mutex;
    // By file, so that a suite of another config home is another suite.
    std::map<std::filesystem::path, std::shared_ptr<UserDefaults>> byFile;
    // Files that could not be read, until the program takes them for its log.
    std::vector<std::string> setAsideReports;
};

// Never destroyed: pool threads may still use a suite while the process exits.
Suites& suites() {
    static auto* instance = new Suites;
    return *instance;
}

bool isValidSuiteName(std::string_view name) {
    // ASCII only, whatever the locale says a letter is.
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    });
}

// Far beyond any suite of settings; a larger file is not one of ours.
constexpr std::size_t kMaximumFileSize = 16u << 20;

// One whole line, so that it never interleaves with another thread's output.
void reportLine(const std::string& text) {
    const std::string line = "UserDefaults: " + text + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// Settings are the user's alone: a folder of ours that an older version, a hand or a umask left
// open to others is narrowed to 0700. Not through a link, and not a folder of another user.
void narrowFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || status.st_uid != ::geteuid()) return;
    if ((status.st_mode & 07777) != S_IRWXU && ::fchmod(fd.get(), S_IRWXU) != 0) {
        reportLine("could not narrow " + folder.string() + " to 0700: " + Error::posix(errno).description());
    }
}

// The entry of `key`, taken out of `map` (empty when there is none), to be put back as it was.
template <class Map>
typename Map::node_type extracted(Map& map, std::string_view key) {
    auto found = map.find(key);
    if (found == map.end()) return {};
    return map.extract(found);
}

std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const auto& part : texts) text.append(text.empty() ? "" : "; ").append(part);
    return text;
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::forFile(std::string_view fileName) {
    auto file = configHome() / Bundle::folderName() / fileName;
    auto& all = suites();
    std::lock_guard lock(all.mutex);
    auto& slot = all.byFile[file];
    if (!slot) slot = std::make_shared<UserDefaults>(Private(), file);
    return slot;
}

std::shared_ptr<UserDefaults> UserDefaults::standard() { return forFile("standard.json"); }

std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view name) {
    if (!isValidSuiteName(name)) {
        fatal("UserDefaults: invalid suite name \"" + std::string(name) +
              "\": only letters, digits, \".\", \"-\" and \"_\" are allowed");
    }
    return forFile(std::string(name) + ".json");
}

std::vector<std::string> UserDefaults::takeSetAsideReports() {
    std::lock_guard lock(suites().mutex);
    return std::exchange(suites().setAsideReports, {});
}

void UserDefaults::resetForTesting() {
    std::map<std::filesystem::path, std::shared_ptr<UserDefaults>> dropped;
    {
        std::lock_guard lock(suites().mutex);
        dropped.swap(suites().byFile);
    }
}

UserDefaults::UserDefaults(Private, std::filesystem::path file)
    : file_(std::move(file)),
      unreadable_(std::make_unique<UnreadableMembers>()),
      observers_(ObserverSet<Registration>::create()) {}

UserDefaults::~UserDefaults() = default;

std::optional<DefaultsValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::expected<void, Error> UserDefaults::set(std::string_view key, DefaultsValue value) {
    // Refused before anything changes: a value written in a form that does not read back would
    // be lost at the next start, or cost its neighbours with it.
    if (auto why = whyNotStorable(value)) return refused("store", key, *why);
    return change(key, std::move(value));
}

std::expected<void, Error> UserDefaults::removeObject(std::string_view key) {
    return change(key, std::nullopt);
}

std::expected<void, Error> UserDefaults::refused(std::string_view action, std::string_view key,
                                                 const std::string& why) const {
    const std::string text = "refused to " + std::string(action) + " \"" + std::string(key) + "\" in " +
                             file_.string() + ": " + why;
    reportLine(text);
    return std::unexpected(Error(std::string(kUserDefaultsErrorDomain), kValueNotStorable, text));
}

std::expected<void, Error> UserDefaults::change(std::string_view key, std::optional<DefaultsValue> value) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    // What the key holds now, readable or not: put back when the file could not hold the change.
    auto before = extracted(values_, key);
    auto unreadableBefore = extracted(unreadable_->texts, key);
    auto withinBefore = extracted(unreadable_->within, key);
    if (!value && before.empty() && unreadableBefore.empty() && withinBefore.empty()) return {};
    if (value) {
        // A new value replaces what did not read, but for the members of its dictionaries that
        // it leaves alone.
        if (!withinBefore.empty()) {
            auto kept = unreadableKeptUnder(withinBefore.mapped(), *value);
            if (!kept.empty()) unreadable_->within.emplace(std::string(key), std::move(kept));
        }
        values_.emplace(std::string(key), *value);
    }
    auto text = encodeDefaultsFile(values_, *unreadable_);
    // The reader's own bounds, so that no change makes the whole file unreadable at the next start.
    std::string why;
    if (text.size() > kMaximumFileSize) {
        why = "the file would grow to " + std::to_string(text.size()) + " bytes, past its limit of " +
              std::to_string(kMaximumFileSize);
    } else if (!unreadable_->empty()) {
        // Stored values stay within the depth that parsing allows (whyNotStorable); what did not
        // read may sit deeper, and the dictionaries around it may now take a level more.
        if (auto parsed = platform::json::parse(text); !parsed) {
            why = "the file would not read back: " + parsed.error().description();
        }
    }
    if (!why.empty()) {
        if (value) values_.erase(values_.find(key));
        unreadable_->within.erase(std::string(key));
        if (!before.empty()) values_.insert(std::move(before));
        if (!unreadableBefore.empty()) unreadable_->texts.insert(std::move(unreadableBefore));
        if (!withinBefore.empty()) unreadable_->within.insert(std::move(withinBefore));
        return refused(value ? "store" : "remove", key, why);
    }
    auto written = persist(text);
    // A removal of what did not read changes no value that anyone could have seen.
    if (!value && before.empty()) return written;
    // Queued while still locked, so that each observer sees the changes in the order they were
    // made; the observers themselves run later, on their queues.
    for (const auto& registration :
         observers_->select([&](const Registration& registration) { return registration.key == key; })) {
        registration->queue->async([registration, value] {
            if (registration->active.load()) registration->observer(value);
        });
    }
    return written;
}

ObserverToken UserDefaults::addObserver(std::string key, std::shared_ptr<DispatchQueue> queue,
                                        Observer observer) {
    if (!queue) fatal("UserDefaults: an observer needs a queue");
    auto registration = std::make_shared<Registration>();
    registration->key = std::move(key);
    registration->queue = std::move(queue);
    registration->observer = std::move(observer);
    return observers_->add(std::move(registration));
}

void UserDefaults::loadIfNeeded() const {
    if (loaded_) return;
    loaded_ = true;
    narrowFolder(file_.parent_path());
    // Never through a link, never blocking on a FIFO, only a bounded regular file of this user.
    auto contents = readFileIfPresent(file_, kMaximumFileSize);
    std::string problem;
    if (!contents) {
        problem = contents.error().description();
    } else if (!*contents) {
        return;  // no file yet
    } else if (const std::string_view text(reinterpret_cast<const char*>((*contents)->data()),
                                           (*contents)->size());
               auto decoded = decodeDefaultsFile(text)) {
        fileText_ = std::string(text);
        values_ = std::move(decoded->values);
        *unreadable_ = std::move(decoded->unreadable);
        if (!decoded->problems.empty()) {
            reportLine(file_.string() + " holds values that do not read (" + joined(decoded->problems) +
                       "); they read as absent and are kept as they are");
        }
        return;
    } else {
        problem = decoded.error();
    }
    // Whatever is in the file may still matter to someone: keep it, never write over it.
    auto aside = setFileAside(file_);
    std::string report;
    if (aside) {
        report = file_.string() + " could not be read (" + problem + "); set aside as " + aside->string() +
                 ", starting empty";
    } else {
        writable_ = false;
        report = file_.string() + " could not be read (" + problem + ") nor set aside (" +
                 aside.error().description() + "); changes will not be saved";
    }
    reportLine(report);
    std::lock_guard lock(suites().mutex);
    suites().setAsideReports.push_back(std::move(report));
}

std::expected<void, Error> UserDefaults::persist(const std::string& text) const {
    if (!writable_) {
        return std::unexpected(
            Error(std::string(kUserDefaultsErrorDomain), kFileNotWritable,
                  file_.string() + " could not be read nor set aside; the change is kept in memory"));
    }
    if (fileText_ == text) return {};
    // The folder is made (0700) on the first write, not when a suite is merely read.
    auto written = ensureDirectory(file_.parent_path());
    if (written) written = writeFileAtomically(file_, text);
    if (written) {
        fileText_ = text;
    } else {
        fileText_.reset();
        reportLine("could not write " + file_.string() + ": " + written.error().description());
    }
    return written;
}

}  // namespace platform
