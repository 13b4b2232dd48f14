#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/urlsession/URL.h"

namespace codrel {

// The MIME type of a byte buffer, guessed from its first byte (an empty buffer counts as 0).
std::string_view mimeType(const std::vector<std::uint8_t>& data);

// The uniform type identifier of a file-name extension ("png" → "public.png"), by our own
// table; none for an extension it does not know. Letter case does not count.
std::optional<std::string_view> typeIdentifier(std::string_view pathExtension);

// The MIME type of a file-name extension's type identifier; "application/octet-stream" when
// there is none.
std::string_view mimeTypeForExtension(std::string_view pathExtension);

// The extension of the URL's last path component ("gz" for ".../archive.tar.gz"); empty when
// it has none (a leading dot does not start one).
std::string pathExtension(const platform::URL& url);
// The type identifier and MIME type of the URL's path extension.
std::optional<std::string_view> typeIdentifier(const platform::URL& url);
std::string_view mimeType(const platform::URL& url);
// The last path component without its extension ("archive.tar" for ".../archive.tar.gz").
std::string fileName(const platform::URL& url);

}  // namespace codrel
