#pragma once

#include <QImage>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace facetta {

// A search text folded once for the locale's case-insensitive containment test (ICU lower case
// of the user's locale, so a Turkish "I" folds to a dotless "ı").
class SearchPhrase {
public:
    explicit SearchPhrase(std::string_view text);

    const QString& folded() const { return folded_; }
    bool isEmpty() const { return folded_.isEmpty(); }

    static QString fold(std::string_view text);

private:
    QString folded_;
};

// A row of the locations tree: a section, a country, a region or a custom action. Items are
// shared objects the outline keeps as its rows; they belong to the main thread. Two items are
// the same location when their identifiers are equal (a filtered copy of a country is its
// country), so compare them with isEqual or the hasher below, never by pointer.
class LocationRowItem : public std::enable_shared_from_this<LocationRowItem> {
public:
    LocationRowItem(const LocationRowItem&) = delete;
    LocationRowItem& operator=(const LocationRowItem&) = delete;
    virtual ~LocationRowItem() = default;

    const std::string& identifier() const { return identifier_; }
    const std::string& name() const { return name_; }
    const std::vector<std::string>& phrases() const { return phrases_; }
    void setPhrases(std::vector<std::string> phrases);
    // Made on the first ask: a list of thousands shows a few dozen icons at a time.
    const std::optional<QImage>& icon() const;

    virtual bool isFavorite() const { return isFavorite_; }
    virtual void setIsFavorite(bool isFavorite) { isFavorite_ = isFavorite; }

    // Whether one of the phrases contains the search text; an empty text matches nothing.
    bool matches(const SearchPhrase& phrase) const;

    bool isEqual(const LocationRowItem& other) const { return identifier_ == other.identifier_; }

protected:
    LocationRowItem(std::string identifier, std::string name, std::vector<std::string> phrases,
                    std::optional<QImage> icon);
    // The icon is what makeIcon() gives when it is first asked for.
    LocationRowItem(std::string identifier, std::string name, std::vector<std::string> phrases);
    virtual std::optional<QImage> makeIcon() const { return std::nullopt; }

private:
    // Folded when a search first needs them: a list of thousands of regions opens without
    // folding a phrase, and most of them are never searched.
    const std::vector<QString>& foldedPhrases() const;

    const std::string identifier_;
    const std::string name_;
    std::vector<std::string> phrases_;
    mutable std::optional<std::vector<QString>> foldedPhrases_;
    mutable std::optional<QImage> icon_;
    mutable bool iconMade_ = false;
    bool isFavorite_ = false;
};

// Equality and hash by identifier, for containers of items.
struct LocationRowItemHash {
    std::size_t operator()(const LocationRowItem& item) const;
    std::size_t operator()(const std::shared_ptr<const LocationRowItem>& item) const;
};
struct LocationRowItemEqual {
    bool operator()(const std::shared_ptr<const LocationRowItem>& left,
                    const std::shared_ptr<const LocationRowItem>& right) const;
};

}  // namespace facetta
