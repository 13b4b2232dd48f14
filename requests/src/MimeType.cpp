/*
 * Guesses MIME types, either from the first byte of the data or from the extension of a URL. The
 * way by extension goes through a fixed table: the last path component is cut at its last dot, the
 * extension is looked up for a type identifier, and the identifier gives the MIME type. A MIME
 * lookup that matches nothing gives application/octet-stream. The views returned refer to constant
 * text, so they outlive the URL or string that was asked about.
 */
#include "codrel/MimeType.h"

#include <algorithm>
#include <array>

namespace codrel {

namespace {

// Several extensions may share one type identifier, as jpg and jpeg do. Such rows must carry the
// same MIME type, because the lookup by identifier stops at the first of them.
struct FileType {
    std::string_view extension;
    std::string_view typeIdentifier;
    std::string_view mimeType;
};

// The extensions a request body is likely to carry; the platform's registry is far larger, but
// no request of the client sends other files.
constexpr std::array kFileTypes = {
    FileType{"png", "public.png", "image/png"},
    FileType{"jpg", "public.jpeg", "image/jpeg"},
    FileType{"jpeg", "public.jpeg", "image/jpeg"},
    FileType{"gif", "com.compuserve.gif", "image/gif"},
    FileType{"tif", "public.tiff", "image/tiff"},
    FileType{"tiff", "public.tiff", "image/tiff"},
    FileType{"heic", "public.heic", "image/heic"},
    FileType{"bmp", "com.microsoft.bmp", "image/bmp"},
    FileType{"pdf", "com.adobe.pdf", "application/pdf"},
    FileType{"txt", "public.plain-text", "text/plain"},
    FileType{"log", "com.apple.log", "text/plain"},
    FileType{"html", "public.html", "text/html"},
    FileType{"htm", "public.html", "text/html"},
    FileType{"csv", "public.comma-separated-values-text", "text/csv"},
    FileType{"json", "public.json", "application/json"},
    FileType{"xml", "public.xml", "application/xml"},
    FileType{"zip", "public.zip-archive", "application/zip"},
    FileType{"gz", "org.gnu.gnu-zip-archive", "application/gzip"},
    FileType{"tar", "public.tar-archive", "application/x-tar"},
    FileType{"mp4", "public.mpeg-4", "video/mp4"},
    FileType{"mov", "com.apple.quicktime-movie", "video/quicktime"},
    FileType{"mp3", "public.mp3", "audio/mpeg"},
};

// Only A to Z are folded, whatever the locale, so "PNG" equals "png"; texts of different length
// are unequal.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

constexpr std::string_view kOctetStream = "application/octet-stream";

// Where the extension's dot sits in a file name; none for "name", ".hidden" and "name.".
std::optional<std::size_t> extensionDot(const std::string& name) {
    // In "archive.tar.gz" the last dot counts, at index 11, so the extension is "gz" and the file
    // name "archive.tar".
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    return dot;
}

}  // namespace

std::string_view mimeType(const std::vector<std::uint8_t>& data) {
    // Nothing after the first byte is checked. Empty data counts as 0, which has no case and so
    // takes the default, and front() is not called on an empty vector.
    switch (data.empty() ? 0 : data.front()) {
        case 0xFF:
            return "image/jpeg";
        case 0x89:
            return "image/png";
        case 0x47:
            return "image/gif";
        case 0x49:
        case 0x4D:
            return "image/tiff";
        case 0x25:
            return "application/pdf";
        case 0xD0:
            return "application/vnd";
        case 0x46:
            return "text/plain";
        default:
            return kOctetStream;
    }
}

std::optional<std::string_view> typeIdentifier(std::string_view pathExtension) {
    const auto found = std::ranges::find_if(
        kFileTypes, [&](const FileType& type) { return equalIgnoringCase(type.extension, pathExtension); });
    if (found == kFileTypes.end()) return std::nullopt;
    return found->typeIdentifier;
}

std::string_view mimeTypeForExtension(std::string_view pathExtension) {
    const auto identifier = typeIdentifier(pathExtension);
    if (!identifier) return kOctetStream;
    // No check for end() is needed: the identifier came from this same table, so a row with it
    // exists.
    const auto found = std::ranges::find(kFileTypes, *identifier, &FileType::typeIdentifier);
    return found->mimeType;
}

std::string pathExtension(const platform::URL& url) {
    const auto name = url.lastPathComponent();
    const auto dot = extensionDot(name);
    return dot ? name.substr(*dot + 1) : std::string();
}

std::optional<std::string_view> typeIdentifier(const platform::URL& url) {
    const auto extension = pathExtension(url);
    if (extension.empty()) return std::nullopt;
    return typeIdentifier(std::string_view(extension));
}

std::string_view mimeType(const platform::URL& url) { return mimeTypeForExtension(pathExtension(url)); }

// Without a usable dot the whole name is kept: ".hidden" stays ".hidden", and "name." keeps its
// dot.
std::string fileName(const platform::URL& url) {
    const auto name = url.lastPathComponent();
    const auto dot = extensionDot(name);
    return dot ? name.substr(0, *dot) : name;
}

}  // namespace codrel
