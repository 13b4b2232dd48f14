#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/DefaultsValue.h"
#include "platform/error/Error.h"
#include "platform/notifications/ObserverSet.h"
#include "platform/notifications/ObserverToken.h"

namespace platform {

class DispatchQueue;
struct UnreadableMembers;

// The errors a suite's setters give besides those of the file system.
inline constexpr std::string_view kUserDefaultsErrorDomain = "tavrin.UserDefaults";
inline constexpr std::int64_t kValueNotStorable = 1;  // the file cannot hold the value so that it reads back
inline constexpr std::int64_t kFileNotWritable = 2;   // an unreadable file could not be set aside

// A suite of user defaults: one JSON file under $XDG_CONFIG_HOME/tavrin/ ("standard.json" for
// the standard suite, "<name>.json" for a named one). The file is read once, on first use, and
// kept in memory; every change is written through (temporary file, fsync, rename; mode 0600,
// folder 0700, narrowed to that when it is found wider) before the setter returns. Only a regular
// file of this user is read, never through a link and never blocking on a FIFO. A file that does
// not read at all (not JSON, too large, anything but such a file) is renamed aside to
// "<name>.json.corrupt" and the suite starts empty; a single value that does not read reads as
// absent and stays in the file as it was until its key is set or removed. The same holds for a
// member of a dictionary: the dictionary reads without it, and the member stays in the file while
// the dictionaries set under the key leave its key alone. Any thread may use a suite.
class UserDefaults {
    struct Private {
        explicit Private() = default;
    };

public:
    using Observer = std::function<void(const std::optional<DefaultsValue>&)>;

    // The suites of the current config home: the folder is looked up on every call, so a test
    // that moves HOME gets the suites of its own home.
    static std::shared_ptr<UserDefaults> standard();
    // Suite names come from code: only letters, digits, ".", "-" and "_"; others are fatal.
    static std::shared_ptr<UserDefaults> suite(std::string_view name);
    // Forgets every suite kept in memory, so that the next use reads its file again.
    static void resetForTesting();
    // What the suites read so far had to set aside because their files could not be read (each
    // naming the file it was moved to), once: for the program's log, which cannot be written from
    // here since its own switch is kept in a suite.
    static std::vector<std::string> takeSetAsideReports();

    UserDefaults(Private, std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& filePath() const { return file_; }

    std::optional<DefaultsValue> objectForKey(std::string_view key) const;
    // The stored value when it is of kind T (one of DefaultsValue's kinds), else nothing.
    template <class T>
    std::optional<T> get(std::string_view key) const {
        auto value = objectForKey(key);
        if (!value) return std::nullopt;
        if (const T* typed = value->getIf<T>()) return *typed;
        return std::nullopt;
    }

    // The platform's reader forms: a number or Bool of another kind, or none, reads as 0 or false.
    bool boolForKey(std::string_view key) const { return get<bool>(key).value_or(false); }
    std::int64_t integerForKey(std::string_view key) const { return get<std::int64_t>(key).value_or(0); }
    double doubleForKey(std::string_view key) const { return get<double>(key).value_or(0.0); }
    std::optional<std::string> stringForKey(std::string_view key) const { return get<std::string>(key); }
    std::optional<DefaultsValue::Bytes> dataForKey(std::string_view key) const {
        return get<DefaultsValue::Bytes>(key);
    }
    std::optional<DefaultsValue::Array> arrayForKey(std::string_view key) const {
        return get<DefaultsValue::Array>(key);
    }
    std::optional<DefaultsValue::Dictionary> dictionaryForKey(std::string_view key) const {
        return get<DefaultsValue::Dictionary>(key);
    }

    // The outcome of the write to the file. An error, with nothing changed and one line on standard
    // error, for a value the file cannot hold so that it reads back: a date more than about 285
    // years from 1970, values nested more than 100 levels deep, a change that would take the file
    // past the size it is read up to (16 MiB). An error too, with the change kept
    // in memory, when the file could not be written, or when an unreadable file could not be set
    // aside (changes then stay in memory rather than replace it).
    std::expected<void, Error> set(std::string_view key, DefaultsValue value);
    std::expected<void, Error> removeObject(std::string_view key);

    // Calls `observer` on `queue` (never null), asynchronously, once for every set of the key and
    // for every removal of a present key, with the new value (none after a removal), in the order
    // of the changes. Observers run on their queue, never under the suite's lock.
    ObserverToken addObserver(std::string key, std::shared_ptr<DispatchQueue> queue, Observer observer);

private:
    struct Registration;

    static std::shared_ptr<UserDefaults> forFile(std::string_view fileName);
    std::expected<void, Error> change(std::string_view key, std::optional<DefaultsValue> value);
    void loadIfNeeded() const;
    std::expected<void, Error> refused(std::string_view action, std::string_view key,
                                       const std::string& why) const;
    std::expected<void, Error> persist(const std::string& text) const;

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    // False when an unreadable file could not be set aside: changes then stay in memory rather
    // than replace it.
    mutable bool writable_ = true;
    mutable DefaultsValue::Dictionary values_;
    // The file's text as this suite last read or wrote it: a change that leaves the text as it is
    // (a value set again to what it holds, as every start does) does not replace the file.
    mutable std::optional<std::string> fileText_;
    // Members of the file that did not read, as their JSON text: written back unchanged.
    const std::unique_ptr<UnreadableMembers> unreadable_;
    const std::shared_ptr<ObserverSet<Registration>> observers_;
};

}  // namespace platform
