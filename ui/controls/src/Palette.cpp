/*
 * Resolves the framework's colours from two sources: an optional colors.json in the framework
 * bundle, read once at the first lookup, and the components written in the FACETTA_PALETTE list,
 * which act as fallbacks. The list is expanded into cached accessors, overloads that take a colour
 * scheme, and the branches of byName(). A lookup for the dark scheme tries the asset's dark
 * colour, then its "any" colour, then the fallback. An entry that cannot be parsed is logged and
 * dropped alone, so the other entries still count.
 */
#include "facetta/Palette.h"

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "bedrune/Logger.h"
#include "facetta/FrameworkBundle.h"
#include "platform/desktop/Appearance.h"

namespace facetta {
namespace {

// parseAsset() lets an asset through only with at least one colour set. An asset with just a dark
// colour leaves the lookup without a scheme on its fallback.
struct ColorAsset {
    std::optional<QColor> any;
    std::optional<QColor> dark;
};
using ColorAssets = std::map<std::string, ColorAsset, std::less<>>;

// "#RRGGBB" or "#RRGGBBAA".
std::optional<QColor> parseHex(const std::string& text) {
    // The length test comes first, so text[0] exists when it is read and each pair taken below is
    // complete.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // Alpha starts opaque and changes only if there is a fourth pair: "#336699" gives 51, 102,
    // 153, 255, while "#33669980" ends in 128.
    unsigned components[4] = {0, 0, 0, 255};
    for (std::size_t index = 0; index * 2 + 1 < text.size(); ++index) {
        const std::string pair = text.substr(1 + index * 2, 2);
        // stoul alone would take a pair such as "+f" and throw on one without digits, so both
        // characters must be hex digits first.
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
        components[index] = static_cast<unsigned>(std::stoul(pair, nullptr, 16));
    }
    return QColor(static_cast<int>(components[0]), static_cast<int>(components[1]), static_cast<int>(components[2]),
                  static_cast<int>(components[3]));
}

std::optional<QColor> parseColor(const nlohmann::json& value) {
    // get_ptr gives null for a value that is not a string, so numbers and nested objects are
    // refused without an exception.
    const auto* hex = value.get_ptr<const std::string*>();
    return hex != nullptr ? parseHex(*hex) : std::nullopt;
}

// "#RRGGBB", or an object of an "any" and a "dark" colour, at least one of them, nothing else.
std::optional<ColorAsset> parseAsset(const nlohmann::json& value) {
    if (!value.is_object()) {
        auto color = parseColor(value);
        return color ? std::optional<ColorAsset>(ColorAsset{color, std::nullopt}) : std::nullopt;
    }
    ColorAsset asset;
    for (const auto& [appearance, part] : value.items()) {
        auto color = parseColor(part);
        if (!color) return std::nullopt;
        if (appearance == "any") {
            asset.any = color;
        } else if (appearance == "dark") {
            asset.dark = color;
        } else {
            return std::nullopt;
        }
    }
    // An empty object gets through the loop with neither colour set.
    if (!asset.any && !asset.dark) return std::nullopt;
    return asset;
}

ColorAssets readColorAssets() {
    ColorAssets assets;
    const auto file = frameworkBundle()->path("colors", "json");
    if (!file) return assets;
    std::ifstream stream(*file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // With exceptions off, malformed or empty text becomes a discarded value, which is not an
    // object. A file that cannot be opened reads as empty text and so ends in the log branch too.
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) {
        bedrune::Logger::log(std::string("Palette: colors.json is not a JSON object; every colour takes its fallback"));
        return assets;
    }
    for (const auto& [name, value] : document.items()) {
        if (auto asset = parseAsset(value)) {
            assets.emplace(name, *asset);
        } else {
            bedrune::Logger::log(
                "Palette: colour asset " + name +
                " is not #RRGGBB, #RRGGBBAA or {\"any\", \"dark\"} of those; it takes its fallback");
        }
    }
    return assets;
}

// The local static makes the first caller read the file, and C++ guards that step between threads.
// Later changes to the file are not seen.
const ColorAssets& colorAssets() {
    static const ColorAssets assets = readColorAssets();
    return assets;
}

// A negative red stands for white with the given alpha; green and blue are then ignored.
QColor fallback(int red, int green, int blue, double alpha) {
    if (red < 0) {
        QColor white(Qt::white);
        white.setAlphaF(static_cast<float>(alpha));
        return white;
    }
    return Palette::fromComponents(red, green, blue, alpha);
}

// A null asset name means a colour that colors.json cannot override.
QColor entry(const char* asset, int red, int green, int blue, double alpha) {
    const QColor fixed = fallback(red, green, blue, alpha);
    return asset != nullptr ? Palette::named(asset, fixed) : fixed;
}

}  // namespace

QColor Palette::fromComponents(int red, int green, int blue, double alpha) {
    return QColor::fromRgbF(static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                            static_cast<float>(blue) / 255.0f, static_cast<float>(alpha));
}

QColor Palette::named(std::string_view asset, const QColor& fallback) {
    const auto& assets = colorAssets();
    // The map's transparent comparator lets find() take the string_view without building a
    // std::string.
    if (auto found = assets.find(asset); found != assets.end() && found->second.any)
        return *found->second.any;
    return fallback;
}

// A scheme other than dark, or an asset without a dark colour, drops through to the lookup without
// a scheme.
QColor Palette::named(std::string_view asset, const QColor& fallback, platform::ColorScheme scheme) {
    if (scheme == platform::ColorScheme::dark) {
        const auto& assets = colorAssets();
        if (auto found = assets.find(asset); found != assets.end() && found->second.dark)
            return *found->second.dark;
    }
    return named(asset, fallback);
}

// Each accessor resolves its colour once, so the reference it returns stays valid and the value
// does not follow a change of scheme; callers that need that use the overload taking one.
#define FACETTA_PALETTE_DEFINE(member, asset, red, green, blue, alpha) \
    const QColor& Palette::member() {                                  \
        static const QColor color = entry(asset, red, green, blue, alpha); \
        return color;                                                  \
    }
FACETTA_PALETTE(FACETTA_PALETTE_DEFINE)
#undef FACETTA_PALETTE_DEFINE

#define FACETTA_PALETTE_DEFINE_VARIANT(member, asset, red, green, blue, alpha) \
    QColor Palette::member(platform::ColorScheme scheme) {                     \
        const char* name = asset;                                              \
        return name != nullptr ? named(name, member(), scheme) : member();     \
    }
FACETTA_PALETTE(FACETTA_PALETTE_DEFINE_VARIANT)
#undef FACETTA_PALETTE_DEFINE_VARIANT

std::optional<QColor> Palette::byName(std::string_view member, platform::ColorScheme scheme) {
// The parameter named entry hides the helper function of that name: #entry is the member's name as
// text, and entry(scheme) calls that Palette member.
#define FACETTA_PALETTE_BY_NAME(entry, asset, red, green, blue, alpha) \
    if (member == #entry) return entry(scheme);
    FACETTA_PALETTE(FACETTA_PALETTE_BY_NAME)
#undef FACETTA_PALETTE_BY_NAME
    return std::nullopt;
}

}  // namespace facetta
