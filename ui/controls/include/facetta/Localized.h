#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/bundle/Bundle.h"

namespace facetta {

// The texts of the main bundle's strings/<language>.json (flat objects of key → text): the table
// of the first preferred language that has one (its full tag, then its language), and English.
class StringTable {
public:
    using Texts = std::map<std::string, std::string, std::less<>>;

    // `preferred` in the order of QLocale::uiLanguages(). An unreadable table counts as absent.
    static std::shared_ptr<const StringTable> load(const platform::Bundle& bundle, const QStringList& preferred);
    // The process's table: the main bundle, the system locale's languages; made on first use.
    static std::shared_ptr<const StringTable> current();

    StringTable(std::optional<std::string> language, Texts texts, Texts english)
        : language_(std::move(language)), texts_(std::move(texts)), english_(std::move(english)) {}

    // The chosen table's text, else the English one, else the key; a text equal to its key counts
    // as missing.
    QString text(std::string_view key) const;
    // The tag of the chosen table, if one was found.
    const std::optional<std::string>& language() const { return language_; }

private:
    friend class ScopedStringTable;
    static std::shared_ptr<const StringTable> exchangeCurrent(std::shared_ptr<const StringTable> table);

    std::optional<std::string> language_;
    Texts texts_;
    Texts english_;
};

// Makes another table the current one for a scope (a test's).
class ScopedStringTable {
public:
    explicit ScopedStringTable(std::shared_ptr<const StringTable> table);
    ~ScopedStringTable();
    ScopedStringTable(const ScopedStringTable&) = delete;
    ScopedStringTable& operator=(const ScopedStringTable&) = delete;

private:
    std::shared_ptr<const StringTable> replaced_;
};

namespace detail {
inline QString localizedArgument(const QString& value) { return value; }
inline QString localizedArgument(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}
inline QString localizedArgument(const char* value) { return QString::fromUtf8(value); }
inline QString localizedArgument(const std::string& value) { return QString::fromStdString(value); }
template <class N>
    requires std::is_arithmetic_v<N>
QString localizedArgument(N value) {
    return QString::number(value);
}
}  // namespace detail

// The user's text for a key; arguments fill %1, %2, … in one pass, so a "%2" inside an argument
// stays as it is.
template <class... Arguments>
QString localized(std::string_view key, const Arguments&... arguments) {
    const QString text = StringTable::current()->text(key);
    if constexpr (sizeof...(Arguments) == 0) {
        return text;
    } else {
        return text.arg(detail::localizedArgument(arguments)...);
    }
}

// Whether the current table's language is written right to left.
bool isRightToLeftLanguage();
// Sets the program's layout direction from it.
void applyLanguageLayoutDirection();

}  // namespace facetta
