#include "helper/protocol/HelperInfoMarker.h"

#include <fstream>
#include <vector>

#include "platform/json/Json.h"

namespace helper::protocol {

namespace {

// Below malloc's mapping threshold: a larger buffer is mapped and faulted in anew on every read,
// which costs more than the scan (the marker lies in the first few hundred KiB).
constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kMaxMarkerBody = 512;

// The version in a marker's object, when `text` starts with one that parses.
std::optional<std::string> versionAt(std::string_view text) {
    if (text.empty() || text.front() != '{') return std::nullopt;
    const auto close = text.find('}');
    if (close == std::string_view::npos) return std::nullopt;
    const auto document = platform::json::parse(text.substr(0, close + 1));
    if (!document || !document->is_object()) return std::nullopt;
    const auto version = document->find("CFBundleVersion");
    if (version == document->end() || !version->is_string()) return std::nullopt;
    return version->get<std::string>();
}

}  // namespace

std::optional<std::string> readHelperVersion(const std::filesystem::path& program) {
    std::ifstream file(program, std::ios::binary);
    if (!file) return std::nullopt;
    // Chunks overlap by a marker's length, so that one cut by a chunk's edge is still found.
    const std::size_t overlap = kHelperInfoMarkerPrefix.size() + kMaxMarkerBody;
    std::string window;
    std::vector<char> chunk(kChunk);
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0) break;
        window.append(chunk.data(), got);
        for (auto at = window.find(kHelperInfoMarkerPrefix); at != std::string::npos;
             at = window.find(kHelperInfoMarkerPrefix, at + 1)) {
            const std::string_view rest = std::string_view(window).substr(at + kHelperInfoMarkerPrefix.size());
            if (rest.size() < kMaxMarkerBody && file) break;  // may continue in the next chunk
            if (auto version = versionAt(rest.substr(0, kMaxMarkerBody))) return version;
        }
        if (window.size() > overlap) window.erase(0, window.size() - overlap);
    }
    return std::nullopt;
}

}  // namespace helper::protocol
