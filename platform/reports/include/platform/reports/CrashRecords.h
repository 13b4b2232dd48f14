#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

inline constexpr std::size_t kMaxKeptCrashRecords = 10;

struct CrashRecord {
    std::filesystem::path path;
    std::string text;
};

// The records in `folder` that crashed runs left, oldest first; they stay until the caller deletes
// them (once sent). Records of runs still going (their
// lock is held) are skipped; empty ones of runs that ended without a crash or a clean exit are
// deleted. Beyond `kMaxKeptCrashRecords` the oldest records are deleted too.
std::vector<CrashRecord> pendingCrashRecords(const std::filesystem::path& folder);

}  // namespace platform
