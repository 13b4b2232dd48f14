#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"

namespace tessary {

// The file and key behind SecuredApplicationSupportStorage, apart from the value's type: one
// file of the application-support folder, sealed with AES-256-GCM under a random key that lives
// in the Secret Service (service "tavrin.secured-storage", account = the file name).
//
// It fails closed. A new key is made only when the Secret Service, reachable and unlocked, says
// it holds none; a keychain error or a locked or unreachable Secret Service gives no plaintext,
// skips writes (the file stays as it is) and never makes a key. Nothing is written unsealed.
// The key is asked for on every load and store and kept in memory only meanwhile. Failures are
// logged, never thrown. Loads and stores of one instance run one at a time.
class SecuredStorageFile : public bedrune::Loggable<SecuredStorageFile> {
public:
    static constexpr std::string_view kTypeName = "SecuredApplicationSupportStorage";
    static constexpr std::string_view kKeychainService = "tavrin.secured-storage";

    using Bytes = std::vector<std::uint8_t>;

    enum class LoadStatus {
        // There is no file.
        absent,
        // The plaintext is there.
        loaded,
        // The file is there but does not open (damaged, of another name or key, or its key is
        // gone): it holds nothing, and the next write replaces it.
        unreadable,
        // The file or the key cannot be reached now (a keychain or I/O error); a later load may
        // succeed.
        unavailable,
    };

    struct Loaded {
        LoadStatus status;
        Bytes plaintext;
    };

    // A name that is not a plain file name (empty, ".", "..", holding "/" or NUL) is a
    // programming error.
    explicit SecuredStorageFile(std::string fileName);
    ~SecuredStorageFile();
    SecuredStorageFile(const SecuredStorageFile&) = delete;
    SecuredStorageFile& operator=(const SecuredStorageFile&) = delete;

    const std::string& fileName() const { return fileName_; }

    Loaded load();

    // Seals the plaintext and replaces the file. Writers number their writes: a write whose
    // generation is not newer than the last one attempted is dropped, so that concurrent
    // writers leave the newest value on disk.
    void store(const Bytes& plaintext, std::uint64_t generation);

private:
    const std::string fileName_;
    std::mutex mutex_;
    std::uint64_t lastGeneration_ = 0;
};

}  // namespace tessary
