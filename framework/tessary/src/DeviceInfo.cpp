/*
 * Answers questions about the machine and the application: device identifier, versions, model and
 * time zone. System facts come from small files below a replaceable root directory, and a missing
 * or blank file leads to the next source or a fixed default. The device identifier is derived from
 * the machine id when that is well formed, and is otherwise a random one kept in the user
 * defaults. The root is guarded by a mutex and looked up again for each file, so a change applies
 * from the next read.
 */
#include "tessary/DeviceInfo.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "bedrune/UUIDString.h"
#include "bedrune/BundleProperties.h"
#include "platform/defaults/UserDefaults.h"

namespace tessary {
namespace {

// The application's key of the device identifier: a fixed constant, so that the identifier is
// stable, and our own, so that it tells nothing of other programs' derived ids.
constexpr std::array<std::uint8_t, 16> kDeviceIDKey = {0x5d, 0x2a, 0x91, 0xc4, 0x0e, 0x7b, 0x63, 0xf8,
                                                       0xa1, 0x3c, 0xd6, 0x49, 0x8e, 0x17, 0xb5, 0x2f};

// Facts files are a few bytes; anything bigger is not one.
constexpr std::streamsize kMaximumFactSize = 4096;

std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path& rootStorage() {
    static std::filesystem::path root = "/";
    return root;
}

// `relative` must not begin with a slash: "/sandbox" joined with "etc/timezone" gives
// "/sandbox/etc/timezone", while joining "/etc/timezone" would discard the root.
std::filesystem::path underRoot(std::string_view relative) { return DeviceInfo::rootDirectory() / relative; }

// A file longer than the limit is cut to its first 4096 bytes, not refused. One that cannot be
// opened gives nullopt, an empty one an empty string.
std::optional<std::string> readFact(std::string_view relative) {
    std::ifstream input(underRoot(relative), std::ios::binary);
    if (!input) return std::nullopt;
    std::string text(static_cast<std::size_t>(kMaximumFactSize), '\0');
    input.read(text.data(), kMaximumFactSize);
    // A short file sets the stream's fail bit, but gcount() still tells how many bytes arrived, so
    // the stream state is not tested.
    text.resize(static_cast<std::size_t>(input.gcount()));
    return text;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The trimmed content of the file, when it has any.
std::optional<std::string> factLine(std::string_view relative) {
    auto text = readFact(relative);
    if (!text) return std::nullopt;
    return nonEmpty(trimmed(*text));
}

// 32 lower-case hexadecimal digits, as machine-id(5) has it.
std::optional<std::string> machineID() {
    auto id = factLine("etc/machine-id");
    // A text of another length, or one with upper-case digits, counts as no machine id and sends
    // deviceID() to the fallback.
    if (!id || id->size() != 32 || !std::all_of(id->begin(), id->end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) {
        return std::nullopt;
    }
    return id;
}

// Computes HMAC-SHA256 over the 32 digits and formats the first 16 of its 32 bytes as a UUID. The
// same machine id gives the same result on each run; changing the key, the hash or the bytes taken
// would give existing devices a new identifier.
std::optional<std::string> derivedDeviceID(const std::string& machine) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), kDeviceIDKey.data(), static_cast<int>(kDeviceIDKey.size()),
             reinterpret_cast<const unsigned char*>(machine.data()), machine.size(), digest.data(),
             &length) == nullptr ||
        length < 16) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> head{};
    std::copy_n(digest.begin(), head.size(), head.begin());
    return bedrune::uuidString(head);
}

std::string fallbackDeviceID() {
    // One identifier even when several threads ask first at once.
    static std::mutex mutex;
    // Held from the lookup to the store, so a second thread waits and then finds the identifier
    // the first one kept.
    std::lock_guard lock(mutex);
    const auto defaults = platform::UserDefaults::standard();
    if (auto kept = defaults->stringForKey(DeviceInfo::kFallbackDeviceIDKey)) return *kept;
    auto made = bedrune::randomUUIDString();
    defaults->set(DeviceInfo::kFallbackDeviceIDKey, made);
    DeviceInfo::log(
        "No readable machine id: the device identifier is a random one kept in the user defaults");
    return made;
}

// The value of KEY=value or KEY="value" in an os-release file.
std::optional<std::string> osReleaseValue(std::string_view relative, std::string_view key) {
    auto text = readFact(relative);
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // Without a further newline `end` is npos: the line is the whole remainder and `rest`
        // becomes empty, which ends the loop.
        const auto end = rest.find('\n');
        const std::string line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The size test comes first, so that line[key.size()] exists. The '=' must follow the key
        // directly: for VERSION_ID, "VERSION_ID=12" matches, but "VERSION_ID_X=12" and
        // "VERSION=12" do not.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
            continue;
        std::string value = line.substr(key.size() + 1);
        // Removes one pair of equal quotes: the seven characters "24.04" with their quotes become
        // the five inside. A lone quote is too short for a pair and stays; backslash escapes are
        // left as they are.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // The first line with the key decides; if its value is empty, later lines are not tried.
        return nonEmpty(std::move(value));
    }
    return std::nullopt;
}

// Takes the zone name from the link's text: "/usr/share/zoneinfo/Europe/Berlin" gives
// "Europe/Berlin". The target itself need not exist, but a localtime that is a plain file gives
// nullopt.
std::optional<std::string> linkedZone() {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(underRoot("etc/localtime"), error);
    if (error) return std::nullopt;
    const std::string text = target.string();
    constexpr std::string_view kZoneFolder = "zoneinfo/";
    const auto found = text.rfind(kZoneFolder);
    if (found == std::string::npos) return std::nullopt;
    return nonEmpty(text.substr(found + kZoneFolder.size()));
}

}  // namespace

std::string DeviceInfo::deviceID() {
    if (auto machine = machineID()) {
        // A failed derivation falls through to the random identifier as well.
        if (auto derived = derivedDeviceID(*machine)) return *derived;
    }
    return fallbackDeviceID();
}

std::optional<std::string> DeviceInfo::appVersion() { return bedrune::bundleVersion(); }

std::optional<std::string> DeviceInfo::marketingVersion() { return bedrune::appMajorVersion(); }

std::string DeviceInfo::operationSystem() { return "Linux"; }

// Tries the two os-release places in turn, then the kernel release, so the result may be a
// distribution version or a kernel version.
std::string DeviceInfo::operatingSystemVersion() {
    if (auto version = osReleaseValue("etc/os-release", "VERSION_ID")) return *version;
    if (auto version = osReleaseValue("usr/lib/os-release", "VERSION_ID")) return *version;
    if (auto release = factLine("proc/sys/kernel/osrelease")) return *release;
    return "unknown";
}

std::string DeviceInfo::deviceModelName() {
    return factLine("sys/class/dmi/id/product_name").value_or("unknown");
}

// The TZ variable wins over the files, and it is not subject to the root directory.
std::string DeviceInfo::timeZone() {
    if (const char* tz = std::getenv("TZ")) {
        std::string_view zone = tz;
        // ":Europe/Paris" becomes "Europe/Paris"; an empty TZ or a bare ":" leaves nothing and the
        // files are asked.
        if (zone.starts_with(':')) zone.remove_prefix(1);
        if (!zone.empty()) return std::string(zone);
    }
    if (auto zone = factLine("etc/timezone")) return *zone;
    if (auto zone = linkedZone()) return *zone;
    return "UTC";
}

std::filesystem::path DeviceInfo::rootDirectory() {
    std::lock_guard lock(rootMutex());
    return rootStorage();
}

void DeviceInfo::setRootDirectory(std::filesystem::path root) {
    std::lock_guard lock(rootMutex());
    rootStorage() = std::move(root);
}

}  // namespace tessary
