#include "pantrel/FontService.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

#include "platform/defaults/UserDefaults.h"

namespace pantrel {

std::string_view rawValue(FontService::Style style) {
    using S = FontService::Style;
    switch (style) {
        case S::black: return "Black";
        case S::bold: return "Bold";
        case S::heavy: return "Heavy";
        case S::light: return "Light";
        case S::medium: return "Medium";
        case S::regular: return "Regular";
        case S::semibold: return "Semibold";
        case S::thin: return "Thin";
    }
    return "Regular";
}

std::string FontService::Family::keyName() const {
    switch (kind_) {
        case Kind::primary: return "PrimaryFontFamily";
        case Kind::secondary: return "SecondaryFontFamily";
        case Kind::custom: return "Custom" + std::to_string(number_) + "FontFamily";
    }
    return {};
}

std::string FontService::Family::key() const { return "FontService." + keyName(); }

void FontService::setup(const Family& family, const std::string& name) {
    platform::UserDefaults::standard()->set(family.key(), name);
}

QFont::Weight FontService::weight(Style style) {
    switch (style) {
        case Style::black: return QFont::Black;
        case Style::heavy: return QFont::ExtraBold;
        case Style::bold: return QFont::Bold;
        case Style::semibold: return QFont::DemiBold;
        case Style::medium: return QFont::Medium;
        case Style::regular: return QFont::Normal;
        case Style::light: return QFont::Light;
        case Style::thin: return QFont::Thin;
    }
    return QFont::Normal;
}

namespace {

// The sizes the interface gives are logical pixels, as on the platform its layouts were drawn for:
// points would grow every text with the screen's dpi (14 pt is 18.7 px at 96 dpi) and overflow the
// boxes laid out around it.
void setLogicalPixelSize(QFont& font, qreal size) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
}

}  // namespace

QFont FontService::font(const Family& family, Style style, qreal size) {
    // The standard suite of the current home, read on every call.
    if (auto name = platform::UserDefaults::standard()->stringForKey(family.key())) {
        const QString familyName = QString::fromStdString(*name);
        const QString styleName = QString::fromUtf8(rawValue(style).data(), static_cast<int>(rawValue(style).size()));
        // Qt's lookup never fails (it substitutes), so the face is checked first.
        if (QFontDatabase::families().contains(familyName) && QFontDatabase::styles(familyName).contains(styleName)) {
            QFont font = QFontDatabase::font(familyName, styleName, static_cast<int>(std::lround(size)));
            setLogicalPixelSize(font, size);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    setLogicalPixelSize(font, size);
    font.setWeight(weight(style));
    return font;
}

}  // namespace pantrel
