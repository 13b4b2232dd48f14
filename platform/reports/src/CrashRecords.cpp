/*
 * Builds crash record names and gathers the records left in a folder. Each candidate passes a
 * check of its extension, type, lock and content before it is kept; the kept ones are then sorted
 * by file name, which stands for their age, and trimmed from the old end.
 */
#include "platform/reports/CrashRecords.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "CrashRecordName.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/ReadFile.h"

namespace platform {
namespace {

// A record holds a header and 64 frames; anything much larger was not written by us.
constexpr std::size_t kMaxRecordSize = 1024 * 1024;

}  // namespace

std::string crashRecordName(std::time_t started, pid_t pid) {
    char name[64];
    // Zero padding makes text order match time order: start 1700000000 with pid 42 gives
    // "001700000000-42".
    std::snprintf(name, sizeof name, "%012lld-%d", static_cast<long long>(started), static_cast<int>(pid));
    return std::string(name) + std::string(kCrashRecordExtension);
}

std::vector<CrashRecord> pendingCrashRecords(const std::filesystem::path& folder) {
    std::vector<CrashRecord> records;
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of an exception, and so
    // no records.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto& path = entry.path();
        if (path.extension() != kCrashRecordExtension || !entry.is_regular_file(error)) continue;
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (file.get() < 0) continue;
        // A run still going holds its record's lock; this process's own record among them.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        auto text = readFile(path, kMaxRecordSize);
        if (!text) continue;
        if (text->empty()) {
            std::filesystem::remove(path, error);
            continue;
        }
        records.push_back({path, std::string(text->begin(), text->end())});
    }
    std::ranges::sort(records, {}, [](const CrashRecord& record) { return record.path.filename(); });
    // The front is the oldest after the sort: of 13 records the first three go.
    while (records.size() > kMaxKeptCrashRecords) {
        std::filesystem::remove(records.front().path, error);
        records.erase(records.begin());
    }
    return records;
}

}  // namespace platform
