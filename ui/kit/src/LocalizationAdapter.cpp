/*
 * Answers questions about the interface's direction and language, and runs a caller's block when
 * the answer fits. Direction comes from the application's layout direction and language from the
 * default QLocale, so the two can disagree. An empty block throws if its condition holds.
 */
#include "pantrel/LocalizationAdapter.h"

#include <QGuiApplication>
#include <QLocale>

namespace pantrel {

std::string LocalizationAdapter::code(Language language) {
    switch (language) {
        case Language::hindi: return "hi";
        case Language::turkish: return "tr";
    }
    return {};
}

std::optional<std::string> LocalizationAdapter::currentLanguageCode() {
    const QLocale::Language language = QLocale().language();
    if (language == QLocale::C || language == QLocale::AnyLanguage) return std::nullopt;
    // The code carries no region, so Turkish matches "tr" whatever the country.
    return QLocale::languageToCode(language).toStdString();
}

bool LocalizationAdapter::isRightToLeftAdaptNeeded() {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

Qt::Alignment readingSideAlignment() {
    // Without AlignAbsolute Qt would mirror left and right itself in a right-to-left layout,
    // undoing the choice made here.
    return Qt::AlignAbsolute |
           (LocalizationAdapter::isRightToLeftAdaptNeeded() ? Qt::AlignRight : Qt::AlignLeft);
}

void LocalizationAdapter::rightToLeftAdapt(const std::function<void()>& block) {
    if (isRightToLeftAdaptNeeded()) block();
}

bool LocalizationAdapter::currentIsOneOf(std::span<const Language> languages) {
    const auto current = currentLanguageCode();
    // An unknown language is in no list: adaptFor then skips its block, and adaptExept runs it.
    if (!current) return false;
    for (const Language language : languages) {
        if (code(language) == *current) return true;
    }
    return false;
}

void LocalizationAdapter::adaptFor(std::span<const Language> languages, const std::function<void()>& block) {
    if (currentIsOneOf(languages)) block();
}

void LocalizationAdapter::adaptExept(std::span<const Language> languages, const std::function<void()>& block) {
    if (!currentIsOneOf(languages)) block();
}

}  // namespace pantrel
