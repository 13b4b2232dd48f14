#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "bedrune/JSONCoding.h"
#include "tessary/SecuredStorageFile.h"

namespace tessary {

// A value of T (JSON-coded through the strict kit) kept encrypted in one file of the
// application-support folder; see SecuredStorageFile for the file, its key and its failures,
// none of which reaches the caller.
//
// The last value written or loaded stays in memory, and `read` hands out a copy of it: a value
// whose elements are std::shared_ptr shares them with every later read, so a field changed on a
// read element is seen by later reads before the next write. The held value is guarded by the
// storage's mutex; any thread may read and write.
template <class T>
class SecuredApplicationSupportStorage {
public:
    explicit SecuredApplicationSupportStorage(std::string filename) : file_(std::move(filename)) {}

    // None when nothing is stored or the file cannot be read.
    std::optional<T> read() {
        std::lock_guard lock(mutex_);
        if (!settled_) load();
        return value_;
    }

    void write(const T& value) {
        std::optional<bedrune::JSONData> encoded;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex_);
            value_ = value;
            settled_ = true;
            encoded = bedrune::toJSONData(value, bedrune::JSONEncoder{});
            generation = ++generation_;
        }
        if (!encoded) {
            SecuredStorageFile::log("Cannot encode the value of " + file_.fileName() + "; nothing written");
            return;
        }
        file_.store(*encoded, generation);
    }

private:
    // A load that could not reach the file or its key leaves the storage unsettled, so that a
    // later read tries again (a keyring unlocked meanwhile, say).
    void load() {
        auto loaded = file_.load();
        switch (loaded.status) {
            case SecuredStorageFile::LoadStatus::unavailable:
                return;
            case SecuredStorageFile::LoadStatus::loaded:
                value_ = bedrune::fromJSONData<T>(loaded.plaintext);
                if (!value_) SecuredStorageFile::log("Cannot decode the value of " + file_.fileName());
                break;
            case SecuredStorageFile::LoadStatus::absent:
            case SecuredStorageFile::LoadStatus::unreadable:
                value_.reset();
                break;
        }
        settled_ = true;
    }

    SecuredStorageFile file_;
    std::mutex mutex_;
    bool settled_ = false;
    std::optional<T> value_;
    std::uint64_t generation_ = 0;
};

}  // namespace tessary
