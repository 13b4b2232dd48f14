/*
 * Looks up interface texts in a bundle's JSON tables. Loading takes the first preferred language
 * with a readable table and keeps English beside it; a lookup tries the chosen table, then
 * English, then returns the key itself. The process shares one current table behind a mutex,
 * loaded on first use and replaceable for the length of a scope. Layout direction follows the
 * chosen table's language.
 */
#include "facetta/Localized.h"

#include <QGuiApplication>
#include <QLocale>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

namespace facetta {
namespace {

std::optional<StringTable::Texts> readTable(const platform::Bundle& bundle, const std::string& language) {
    const auto file = bundle.path(language, "json", "strings");
    if (!file) return std::nullopt;
    std::ifstream stream(*file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // Malformed text gives a discarded value instead of an exception; it is not an object, so
    // load() moves on to its next candidate.
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;
    StringTable::Texts texts;
    for (const auto& [key, value] : document.items()) {
        // Values that are not strings are skipped.
        if (const auto* entry = value.get_ptr<const std::string*>()) texts.emplace(key, *entry);
    }
    return texts;
}

struct CurrentTable {
    std::mutex mutex;
    std::shared_ptr<const StringTable> table;
};

CurrentTable& currentTable() {
    static CurrentTable current;
    return current;
}

std::optional<std::string> found(const StringTable::Texts& texts, std::string_view key) {
    auto entry = texts.find(key);
    // A text equal to its key counts as untranslated, so the lookup goes on to the next table.
    if (entry == texts.end() || entry->second == key) return std::nullopt;
    return entry->second;
}

}  // namespace

std::shared_ptr<const StringTable> StringTable::load(const platform::Bundle& bundle, const QStringList& preferred) {
    std::optional<std::string> language;
    Texts texts;
    for (const QString& tag : preferred) {
        // "pt-BR", then "pt".
        QStringList candidates{tag};
        // Cut at the first dash: "zh-Hant-TW" is tried whole and then as "zh", not as "zh-Hant".
        if (const auto dash = tag.indexOf(QLatin1Char('-')); dash > 0) candidates << tag.left(dash);
        for (const QString& candidate : candidates) {
            if (auto table = readTable(bundle, candidate.toStdString())) {
                language = candidate.toStdString();
                texts = std::move(*table);
                break;
            }
        }
        if (language) break;
    }
    // A missing English table becomes an empty one, which leaves the key as the last resort.
    Texts english = readTable(bundle, "en").value_or(Texts{});
    return std::make_shared<const StringTable>(std::move(language), std::move(texts), std::move(english));
}

std::shared_ptr<const StringTable> StringTable::current() {
    auto& current = currentTable();
    std::lock_guard lock(current.mutex);
    // Loaded under the lock, so threads that ask at the same moment wait and share one table.
    if (!current.table) current.table = load(*platform::Bundle::main(), QLocale::system().uiLanguages());
    return current.table;
}

// Passing null makes the next current() load the table again.
std::shared_ptr<const StringTable> StringTable::exchangeCurrent(std::shared_ptr<const StringTable> table) {
    auto& current = currentTable();
    std::lock_guard lock(current.mutex);
    return std::exchange(current.table, std::move(table));
}

QString StringTable::text(std::string_view key) const {
    if (auto text = found(texts_, key)) return QString::fromStdString(*text);
    if (auto text = found(english_, key)) return QString::fromStdString(*text);
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

ScopedStringTable::ScopedStringTable(std::shared_ptr<const StringTable> table)
    : replaced_(StringTable::exchangeCurrent(std::move(table))) {}

// Nested scopes must end in reverse order, as each puts back the table it found.
ScopedStringTable::~ScopedStringTable() { StringTable::exchangeCurrent(std::move(replaced_)); }

bool isRightToLeftLanguage() {
    const auto& language = StringTable::current()->language();
    // Without a chosen language the answer is left to right.
    return language && QLocale(QString::fromStdString(*language)).textDirection() == Qt::RightToLeft;
}

void applyLanguageLayoutDirection() {
    QGuiApplication::setLayoutDirection(isRightToLeftLanguage() ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace facetta
