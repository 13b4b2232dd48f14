#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "bedrune/Loggable.h"

namespace tessary {

// Keeps the domain file that the program is handed for the VPN core.
class VPNFileManager : public bedrune::Loggable<VPNFileManager> {
public:
    static constexpr std::string_view kTypeName = "VPNFileManager";
    static constexpr std::string_view kDomainFileName = "domain.morvik";
    static constexpr std::string_view kDomainFileExtension = ".morvik";
    static constexpr std::size_t kMaximumDomainFileSize = 1 << 20;

    // Copies the file into the application-support folder as "domain.morvik" (atomically, mode
    // 0600) and says whether it did. Whatever file the program is handed arrives here, so only
    // a regular file (a symbolic link is refused) whose name ends ".morvik" and whose size is at
    // most 1 MiB is kept; anything else is logged and leaves the kept file as it was.
    static bool saveDomainFile(const std::filesystem::path& path);
};

}  // namespace tessary
