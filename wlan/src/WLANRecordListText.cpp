/*
 * Turns the text of the stored network list into records and back without losing entries it cannot
 * read. decode checks that the whole text is a JSON array, cuts it into element texts and decodes
 * them one by one; a failing element is kept as raw text with its position, and encode weaves it
 * back in.
 */
#include "WLANRecordListText.h"

#include <utility>

#include "platform/json/Json.h"

namespace skyvet {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The texts of the elements of a JSON array that is known to parse. Only strings and nesting
// need care: a comma or bracket inside either belongs to the element.
std::vector<std::string_view> elementTexts(std::string_view array) {
    std::vector<std::string_view> elements;
    std::size_t position = array.find('[') + 1;
    // Without this test an empty array would yield one empty element.
    if (trimmed(array.substr(position)).starts_with(']')) return elements;
    while (position < array.size()) {
        const std::size_t start = position;
        int depth = 0;
        bool inString = false;
        for (; position < array.size(); ++position) {
            const char c = array[position];
            if (inString) {
                if (c == '\\') {
                    // Steps over the escaped character, so that an escaped quote does not end the
                    // string.
                    ++position;
                } else if (c == '"') {
                    inString = false;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && depth > 0) {
                // At depth 0 a closing bracket is the array's own and falls to the next branch.
                // [{"a":[1,2]},3] thus gives {"a":[1,2]} and 3.
                --depth;
            } else if ((c == ',' || c == ']') && depth == 0) {
                break;
            }
        }
        elements.push_back(trimmed(array.substr(start, position - start)));
        if (position >= array.size() || array[position] == ']') break;
        ++position;
    }
    return elements;
}

}  // namespace

std::optional<WLANRecordListText> WLANRecordListText::decode(std::string_view text) {
    const auto document = platform::json::parse(text);
    if (!document || !document->is_array()) return std::nullopt;
    WLANRecordListText list;
    const auto elements = elementTexts(text);
    for (std::size_t position = 0; position < elements.size(); ++position) {
        auto record = platform::json::decode<std::shared_ptr<WLANRecord>>(elements[position]);
        if (record) {
            list.records.push_back(std::move(*record));
        } else {
            list.unreadable.push_back(
                {position, std::string(elements[position]), record.error().description()});
        }
    }
    return list;
}

std::optional<std::string> WLANRecordListText::encode() const {
    std::string text = "[";
    std::size_t written = 0;
    auto next = unreadable.begin();
    auto append = [&](std::string_view entry) {
        if (written++ > 0) text += ',';
        text += entry;
    };
    for (const auto& record : records) {
        // written counts both kinds of entry, and unreadable must be in rising position, as decode
        // leaves it. With records A and C and an unreadable X at position 1, A is written, then 1
        // <= 1 lets X in, then C.
        for (; next != unreadable.end() && next->position <= written; ++next) append(next->text);
        auto entry = platform::json::encodeString(record);
        if (!entry) return std::nullopt;
        append(*entry);
    }
    // Entries whose position lies beyond a list that has grown shorter go at the end.
    for (; next != unreadable.end(); ++next) append(next->text);
    return text + "]";
}

}  // namespace skyvet
