#pragma once

#include <QFont>
#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace pantrel {

// Which font family stands for the interface's primary and secondary fonts (kept in the standard
// user defaults), and fonts of it by style and size, else the system font of the style's weight.
class FontService {
public:
    FontService() = delete;

    enum class Style { black, bold, heavy, light, medium, regular, semibold, thin };

    class Family {
    public:
        static Family primary() { return Family(Kind::primary, 0); }
        static Family secondary() { return Family(Kind::secondary, 0); }
        static Family custom(int number) { return Family(Kind::custom, number); }

        // "PrimaryFontFamily", "SecondaryFontFamily" or "Custom<n>FontFamily".
        std::string keyName() const;
        // "FontService." + keyName().
        std::string key() const;
        bool operator==(const Family&) const = default;

    private:
        enum class Kind { custom, primary, secondary };
        Family(Kind kind, int number) : kind_(kind), number_(number) {}
        Kind kind_;
        int number_;
    };

    static void setup(const Family& family, const std::string& name);
    // Looks the family up again on every call; never fails. The size is in logical pixels (rounded
    // to whole ones), whatever the screen's dpi.
    static QFont font(const Family& family, Style style, qreal size);
    static QFont::Weight weight(Style style);
};

std::string_view rawValue(FontService::Style style);

}  // namespace pantrel

template <>
struct platform::RawValues<pantrel::FontService::Style> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "FontService.Style";
    using S = pantrel::FontService::Style;
    static constexpr std::array allCases{S::black, S::bold, S::heavy, S::light, S::medium, S::regular, S::semibold, S::thin};
};
