/*
 * Builds a multipart/form-data body in memory and makes the random boundaries that separate its
 * parts. Each parameter becomes one part, in the order given: text is appended as it stands, while
 * a file is read and appended with its name and a guessed MIME type. Names are checked before they
 * enter a header, and the first failure returns its error instead of a partial body. The boundary
 * handed in must be the one announced in the request's Content-Type header.
 */
#include "codrel/MultipartBody.h"

#include <openssl/rand.h>

#include <array>
#include <cerrno>

#include "codrel/MimeType.h"
#include "platform/base/Hex.h"
#include "platform/files/ReadFile.h"

namespace codrel {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The whole file goes into the body in memory: bounded well above any file the client sends.
constexpr std::size_t kMaximumFileSize = 64u << 20;

void append(Bytes& body, std::string_view text) { body.insert(body.end(), text.begin(), text.end()); }

std::expected<void, platform::Error> checkHeaderText(std::string_view what, std::string_view text) {
    // A line break would end the header line early, and a quote or semicolon could end the value,
    // so such text is refused rather than escaped.
    if (text.find_first_of("\r\n\";") == std::string_view::npos) return {};
    return std::unexpected(platform::Error(
        std::string(kMultipartErrorDomain), 1,
        "The " + std::string(what) + " of a form part holds a character that would break its header."));
}

std::expected<Bytes, platform::Error> readFile(const platform::URL& url) {
    // Only local files can be read; any other address names no file.
    if (url.scheme() != "file") return std::unexpected(platform::Error::posix(EINVAL));
    // A file the user or the caller names: it may be reached through a link and be anyone's.
    return platform::readFile(url.decodedPath(), kMaximumFileSize,
                              {.followLinks = true, .ownedByUser = false});
}

// The leading line break belongs to the delimiter, not to the content before it, so the receiver
// gets a part's bytes without an added line break.
void appendDelimiter(Bytes& body, std::string_view boundary) {
    append(body, "\r\n--");
    append(body, boundary);
    append(body, "\r\n");
}

}  // namespace

std::expected<std::string, platform::Error> makeBoundary() {
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return std::unexpected(platform::Error(std::string(kMultipartErrorDomain), 2,
                                               "No random bytes for a multipart boundary."));
    }
    // Keeps the low four bits and sets the high four to 4: 0xAB becomes 0x0B and then 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // The text form of a UUID: "8-4-4-4-12" upper-case digits.
    std::string text = "Boundary-";
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // With two digits per byte, dashes before bytes 4, 6, 8 and 10 make groups of 8, 4, 4, 4
        // and 12 digits.
        if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
        text += platform::hexDigit(bytes[index] >> 4, platform::HexCase::upper);
        text += platform::hexDigit(bytes[index], platform::HexCase::upper);
    }
    return text;
}

std::expected<std::vector<std::uint8_t>, platform::Error> multipartBody(
    const std::vector<MultipartParameter>& parameters, std::string_view boundary) {
    Bytes body;
    for (const auto& parameter : parameters) {
        if (auto checked = checkHeaderText("name", parameter.name); !checked)
            return std::unexpected(checked.error());
        if (const auto* text = std::get_if<std::string>(&parameter.value)) {
            appendDelimiter(body, boundary);
            append(body, "Content-Disposition: form-data; ");
            append(body, "name=" + parameter.name + "; ");
            append(body, "\r\n\r\n");
            append(body, *text);
            continue;
        }
        const auto& url = std::get<platform::URL>(parameter.value);
        // The name goes without its extension: "photo.png" is sent as "photo".
        const auto name = fileName(url);
        if (auto checked = checkHeaderText("file name", name); !checked)
            return std::unexpected(checked.error());
        auto contents = readFile(url);
        if (!contents) return std::unexpected(contents.error());
        appendDelimiter(body, boundary);
        append(body, "Content-Disposition: form-data; ");
        append(body, "name=" + parameter.name + "; ");
        append(body, "filename=" + name + "\r\n");
        // The type follows from the first byte of the contents, not from the extension; the empty
        // line ends the part's headers.
        append(body, "Content-Type: " + std::string(mimeType(*contents)) + ";\r\n\r\n");
        body.insert(body.end(), contents->begin(), contents->end());
    }
    // The two dashes after the boundary mark the end of the body. Without parameters, this closing
    // delimiter is all the body holds.
    append(body, "\r\n--");
    append(body, boundary);
    append(body, "--\r\n");
    return body;
}

}  // namespace codrel
