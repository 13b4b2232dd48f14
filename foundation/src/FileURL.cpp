/*
 * Forms a file URL from a path made absolute and normalised as text, without resolving symbolic
 * links, then percent-encoded.
 */
#include "bedrune/FileURL.h"

#include "platform/urlsession/PercentEncoding.h"

namespace bedrune {

std::string fileURLString(const std::filesystem::path& path) {
    return "file://" + platform::percentEncoded(std::filesystem::absolute(path).lexically_normal().string(),
                                                platform::kFilePathAllowed);
}

}  // namespace bedrune
