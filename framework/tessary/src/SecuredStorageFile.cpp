/*
 * Keeps one named value encrypted in the application support folder, with its key in the Secret
 * Service. load() reads the file, looks up the key and opens the contents, and it does not create
 * a key. store() finds or makes the key, seals the value and replaces the file. Both hold the
 * object's mutex throughout; load() reports problems through its status and the log, store()
 * through the log alone.
 */
#include "tessary/SecuredStorageFile.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "ApplicationSupportFolder.h"
#include "SecuredFileFormat.h"
#include "platform/error/Fatal.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainSchema.h"

namespace tessary {
namespace {

using detail::SecuredFileKey;
using Bytes = SecuredStorageFile::Bytes;

inline constexpr std::string_view kErrorDomain = "tessary.SecuredApplicationSupportStorage";
// Far beyond any value kept this way; a bigger file is not one of ours.
constexpr std::size_t kMaximumFileSize = 64u << 20;

// A key held only while one load or store runs, and wiped after.
struct Key {
    // Keys are passed on through a unique_ptr, so handing one over moves a pointer and leaves no
    // second copy to wipe.
    SecuredFileKey bytes{};
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};
using KeyResult = std::expected<std::unique_ptr<Key>, platform::Error>;

void wipe(Bytes& bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

// Looking a key up and making it is one step for the process, so that two storages of one file
// never make two keys.
std::mutex& keyCreationMutex() {
    static std::mutex mutex;
    return mutex;
}

// Service and file name together identify the key, so each file has its own. Lookup and creation
// must use the same attributes, or a stored key would not be found again.
platform::KeychainAttributes keyAttributes(const std::string& fileName) {
    return {
        {std::string(platform::KeychainSchema::service), std::string(SecuredStorageFile::kKeychainService)},
        {std::string(platform::KeychainSchema::account), fileName}};
}

// The stored key; null when the Secret Service holds none.
KeyResult existingKey(const std::string& fileName) {
    platform::Keychain keychain{platform::KeychainOptions{}};
    auto secret = keychain.lookup(keyAttributes(fileName));
    // A failed lookup is an error, while a lookup that finds nothing is a success with null;
    // keyForWriting() makes a new key only for the latter.
    if (!secret) return std::unexpected(std::move(secret.error()));
    if (!*secret) return nullptr;
    // A reference into the lookup's result, so that wiping it clears the secret itself and not a
    // copy.
    Bytes& bytes = **secret;
    // The copy below writes as many bytes as the secret has, so any size but 32 must be turned
    // away first.
    if (bytes.size() != detail::kSecuredFileKeySize) {
        wipe(bytes);
        return std::unexpected(
            platform::Error(std::string(kErrorDomain), 1, "The stored key has the wrong size"));
    }
    auto key = std::make_unique<Key>();
    std::copy(bytes.begin(), bytes.end(), key->bytes.begin());
    wipe(bytes);
    return key;
}

// The stored key, or a new one stored first when the Secret Service holds none.
KeyResult keyForWriting(const std::string& fileName) {
    std::lock_guard lock(keyCreationMutex());
    auto existing = existingKey(fileName);
    // An error is returned just like a found key. Making a new key when the lookup merely failed
    // could leave the existing file sealed under a key no longer in use.
    if (!existing || *existing != nullptr) return existing;

    auto key = std::make_unique<Key>();
    if (RAND_bytes(key->bytes.data(), static_cast<int>(key->bytes.size())) != 1) {
        return std::unexpected(platform::Error(std::string(kErrorDomain), 2, "The random generator failed"));
    }
    Bytes secret(key->bytes.begin(), key->bytes.end());
    platform::Keychain keychain{platform::KeychainOptions{}};
    auto made = keychain.createItem(std::string(SecuredStorageFile::kKeychainService) + "/" + fileName,
                                    keyAttributes(fileName), secret);
    // Wiped before the result is looked at, so that the copy is cleared when creation fails too.
    wipe(secret);
    // A key that could not be stored is not handed out: a file sealed with it could not be opened
    // once this key is gone.
    if (!made) return std::unexpected(std::move(made.error()));
    return key;
}

std::expected<std::filesystem::path, platform::Error> filePath(const std::string& fileName) {
    auto folder = detail::applicationSupportDirectory();
    if (!folder) return std::unexpected(std::move(folder.error()));
    return *folder / fileName;
}

// A slash or ".." could lead out of the folder, and a NUL would end the path early in system
// calls.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string describe(const platform::Error& error) {
    return error.domain() + " " + std::to_string(error.code()) + ": " + error.description();
}

}  // namespace

SecuredStorageFile::SecuredStorageFile(std::string fileName) : fileName_(std::move(fileName)) {
    // The name becomes part of a path, the key's attributes and the authenticated data, so a bad
    // one stops the program here, before any of these uses.
    if (!isPlainFileName(fileName_)) {
        platform::fatal("SecuredApplicationSupportStorage: \"" + fileName_ + "\" is not a plain file name");
    }
}

SecuredStorageFile::~SecuredStorageFile() = default;

SecuredStorageFile::Loaded SecuredStorageFile::load() {
    std::lock_guard lock(mutex_);
    auto path = filePath(fileName_);
    if (!path) {
        log("Cannot reach the folder of " + fileName_ + ": " + describe(path.error()));
        // The statuses differ in outlook: unavailable is for failures that may pass, unreadable
        // for something in the file's place that cannot be used, absent for no file.
        return {LoadStatus::unavailable, {}};
    }
    auto contents = platform::readFileIfPresent(*path, kMaximumFileSize);
    if (!contents) {
        // A file too big, or anything but a regular file of this user in its place, is not ours;
        // anything else may pass.
        const bool foreign = contents.error().is(platform::kPOSIXErrorDomain, EFBIG) ||
                             platform::isForeignFile(contents.error());
        log("Cannot read " + fileName_ + ": " + describe(contents.error()));
        return {foreign ? LoadStatus::unreadable : LoadStatus::unavailable, {}};
    }
    // Decided before the key is looked up, so a missing file does not involve the Secret Service.
    if (!*contents) return {LoadStatus::absent, {}};

    auto key = existingKey(fileName_);
    if (!key) {
        log("Cannot get the key of " + fileName_ + " from the Secret Service: " + describe(key.error()));
        return {LoadStatus::unavailable, {}};
    }
    // The file exists but its key does not, and a new key could not open it.
    if (*key == nullptr) {
        log("The Secret Service holds no key of " + fileName_ + "; its file cannot be read");
        return {LoadStatus::unreadable, {}};
    }
    auto plaintext = detail::openSecuredFile((*key)->bytes, fileName_, **contents);
    if (!plaintext) {
        log("The file " + fileName_ + " does not open: it is damaged or was sealed for another name or key");
        return {LoadStatus::unreadable, {}};
    }
    return {LoadStatus::loaded, std::move(*plaintext)};
}

void SecuredStorageFile::store(const Bytes& plaintext, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    // Drops stores that arrive late or twice: after generation 5, another 5 or a delayed 4 is
    // ignored and cannot overwrite the newer value.
    if (generation <= lastGeneration_) return;
    // Recorded before the work starts, so a store that fails below is not repeated under the same
    // number; another try needs a higher one.
    lastGeneration_ = generation;

    auto path = filePath(fileName_);
    if (!path) {
        log("Cannot reach the folder of " + fileName_ + ": " + describe(path.error()) + "; nothing written");
        return;
    }
    // The key is in the Secret Service before the file is written, so a failure between the two
    // leaves a key without a file, not a file without a key.
    auto key = keyForWriting(fileName_);
    if (!key) {
        log("Cannot get the key of " + fileName_ + " from the Secret Service: " + describe(key.error()) +
            "; nothing written");
        return;
    }
    auto sealed = detail::sealSecuredFile((*key)->bytes, fileName_, plaintext);
    if (!sealed) {
        log("Cannot seal " + fileName_ + "; nothing written");
        return;
    }
    if (auto replaced = platform::writeFileAtomically(*path, *sealed); !replaced) {
        log("Cannot write " + fileName_ + ": " + describe(replaced.error()));
    }
}

}  // namespace tessary
