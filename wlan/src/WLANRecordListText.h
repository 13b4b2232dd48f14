#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skyvet/WLANRecordStore.h"

namespace skyvet {

// The stored list, entry by entry: one entry that does not read as a record (written by another
// version, or damaged) costs that entry alone, and its text goes back into the file as it was.
struct WLANRecordListText {
    struct Unreadable {
        std::size_t position;  // in the file's list
        std::string text;      // the entry's JSON text, byte for byte
        std::string why;
    };

    WLANRecordStore::Records records;
    std::vector<Unreadable> unreadable;

    // The records and unreadable entries of a JSON array; none when the text is not one.
    static std::optional<WLANRecordListText> decode(std::string_view text);
    // The records, with each unreadable entry put back at its position (or at the end, when the
    // list has grown shorter); none when a record has no JSON form.
    std::optional<std::string> encode() const;
};

}  // namespace skyvet
