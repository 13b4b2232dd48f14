#pragma once

#include <QtCore/qnamespace.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

namespace pantrel {

// Layout adjustments only for a right-to-left interface, or only (or never) for the languages
// that need them. Blocks run at once, on the caller's thread, at most once.
struct LocalizationAdapter {
    enum class Language { hindi, turkish };

    static std::string code(Language language);
    // The current locale's language code; none for the C locale and "any language".
    static std::optional<std::string> currentLanguageCode();

    static bool isRightToLeftAdaptNeeded();
    static void rightToLeftAdapt(const std::function<void()>& block);
    static void adaptFor(std::span<const Language> languages, const std::function<void()>& block);
    static void adaptFor(std::initializer_list<Language> languages, const std::function<void()>& block) {
        adaptFor(std::span<const Language>(languages.begin(), languages.size()), block);
    }
    static void adaptExept(std::span<const Language> languages, const std::function<void()>& block);
    static void adaptExept(std::initializer_list<Language> languages, const std::function<void()>& block) {
        adaptExept(std::span<const Language>(languages.begin(), languages.size()), block);
    }

private:
    static bool currentIsOneOf(std::span<const Language> languages);
};

// The interface's reading side as an absolute horizontal alignment: right in a right-to-left
// interface, left otherwise. Qt aligns a label by its text's own direction, so Latin text in a
// right-to-left interface would keep to the left, away from the controls it belongs to.
Qt::Alignment readingSideAlignment();

}  // namespace pantrel
