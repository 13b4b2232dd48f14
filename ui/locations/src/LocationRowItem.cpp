/*
 * Holds what location rows have in common: identity, name, icon and search phrases. Icons and
 * lowercased phrases are made on first use and then kept. SearchPhrase lowercases the query with
 * the same function as the phrases, which reduces matching to a substring test. The hash and
 * equality functors let containers compare shared pointers by item instead of by address.
 */
#include "facetta/LocationRowItem.h"

#include <QLocale>
#include <algorithm>
#include <functional>
#include <utility>

namespace facetta {

SearchPhrase::SearchPhrase(std::string_view text) : folded_(fold(text)) {}

QString SearchPhrase::fold(std::string_view text) {
    const QLocale locale;
    // Plain ASCII lowers the same in every language but those with a dotless i, without the
    // locale's own mapping, which cost most of the first search over thousands of regions.
    const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto language = locale.language();
    if (ascii && language != QLocale::Turkish && language != QLocale::Azerbaijani) {
        QString lowered = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        for (QChar& character : lowered) {
            if (character >= u'A' && character <= u'Z')
                character = QChar(character.unicode() + (u'a' - u'A'));
        }
        return lowered;
    }
    return locale.toLower(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// An icon passed in counts as made even when it is empty, so makeIcon is not called for such an
// item.
LocationRowItem::LocationRowItem(std::string identifier, std::string name, std::vector<std::string> phrases,
                                 std::optional<QImage> icon)
    : identifier_(std::move(identifier)), name_(std::move(name)), icon_(std::move(icon)), iconMade_(true) {
    setPhrases(std::move(phrases));
}

LocationRowItem::LocationRowItem(std::string identifier, std::string name, std::vector<std::string> phrases)
    : identifier_(std::move(identifier)), name_(std::move(name)) {
    setPhrases(std::move(phrases));
}

const std::optional<QImage>& LocationRowItem::icon() const {
    // The separate flag also remembers an empty result, so makeIcon runs once even if it yields
    // nothing.
    if (!iconMade_) {
        icon_ = makeIcon();
        iconMade_ = true;
    }
    return icon_;
}

void LocationRowItem::setPhrases(std::vector<std::string> phrases) {
    phrases_ = std::move(phrases);
    // Without this reset, matches would go on searching the previous phrases.
    foldedPhrases_.reset();
}

const std::vector<QString>& LocationRowItem::foldedPhrases() const {
    // The folding uses the locale in force at first use and stays until setPhrases is called.
    if (!foldedPhrases_) {
        auto& folded = foldedPhrases_.emplace();
        folded.reserve(phrases_.size());
        for (const auto& phrase : phrases_) folded.push_back(SearchPhrase::fold(phrase));
    }
    return *foldedPhrases_;
}

bool LocationRowItem::matches(const SearchPhrase& phrase) const {
    // Needed because every string contains the empty one, so an empty query would otherwise match
    // each item that has a phrase.
    if (phrase.isEmpty()) return false;
    for (const auto& folded : foldedPhrases()) {
        if (folded.contains(phrase.folded())) return true;
    }
    return false;
}

std::size_t LocationRowItemHash::operator()(const LocationRowItem& item) const {
    // Items that isEqual treats as equal must share an identifier, or hashed containers will miss
    // them.
    return std::hash<std::string>{}(item.identifier());
}

std::size_t LocationRowItemHash::operator()(const std::shared_ptr<const LocationRowItem>& item) const {
    return item ? (*this)(*item) : 0;
}

bool LocationRowItemEqual::operator()(const std::shared_ptr<const LocationRowItem>& left,
                                      const std::shared_ptr<const LocationRowItem>& right) const {
    // Two nulls are equal, in line with their common hash of 0, and a null never equals an item.
    if (!left || !right) return !left && !right;
    return left->isEqual(*right);
}

}  // namespace facetta
