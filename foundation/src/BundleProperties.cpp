/*
 * Reads the main bundle's info dictionary and derives the app's version number, version texts,
 * identifier and display name from it. The lookups go through infoValue, or straight to the bundle
 * for the name. Absent entries come back as nullopt from the optional getters and as 0 or an empty
 * text from the others.
 */
#include "bedrune/BundleProperties.h"

#include <charconv>
#include <string_view>

#include "platform/bundle/Bundle.h"

namespace bedrune {
namespace {

std::optional<std::string> infoValue(std::string_view key) {
    const auto bundle = platform::Bundle::main();
    const auto& info = bundle->infoDictionary();
    const auto value = info.find(key);
    if (value == info.end()) return std::nullopt;
    return value->second;
}

// The value without its dots as a decimal integer: an optional sign and digits, nothing else.
std::optional<std::int64_t> versionNumber(std::string_view key) {
    const auto value = infoValue(key);
    if (!value) return std::nullopt;
    std::string digits;
    // Dropping the dots joins the parts without padding: "1.2.3" gives 123, and "1.10" and "11.0"
    // both give 110.
    for (const char c : *value) {
        if (c != '.') digits.push_back(c);
    }
    std::string_view text = digits;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    // Parsed unsigned, because the magnitude of INT64_MIN is one more than INT64_MAX and would not
    // fit a signed value.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > kMax + 1) return std::nullopt;
        return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

// The short version times ten plus the build: "1.2.3" with build "4" gives 123 * 10 + 4 = 1234. An
// absent or unreadable part counts as 0, and an overflow makes the whole result 0.
std::int64_t appVersion() {
    const std::int64_t shortVersion = versionNumber(platform::kBundleShortVersionKey).value_or(0);
    const std::int64_t build = versionNumber(platform::kBundleVersionKey).value_or(0);
    std::int64_t scaled = 0;
    std::int64_t version = 0;
    if (__builtin_mul_overflow(shortVersion, 10, &scaled) || __builtin_add_overflow(scaled, build, &version)) {
        return 0;
    }
    return version;
}

std::optional<std::string> appMajorVersion() { return infoValue(platform::kBundleShortVersionKey); }

std::optional<std::string> appIdentifier() { return infoValue(platform::kBundleIdentifierKey); }

std::optional<std::string> bundleVersion() { return infoValue(platform::kBundleVersionKey); }

std::string facebookAppVersionString() { return "Version: " + appMajorVersion().value_or(""); }

// The display name wins; the bundle name is asked for only when there is none.
std::string applicationName() {
    const auto bundle = platform::Bundle::main();
    if (auto name = bundle->objectForInfoDictionaryKey(platform::kBundleDisplayNameKey)) return std::move(*name);
    return bundle->objectForInfoDictionaryKey(platform::kBundleNameKey).value_or("");
}

}  // namespace bedrune
