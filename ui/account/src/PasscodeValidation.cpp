/*
 * Decides what an edit does to a passcode cell that holds one character: accept it, reject it, or
 * cut it down and report what was left over. Text is walked by code point, so a digit stored as a
 * surrogate pair counts as one character.
 */
#include "facetta/PasscodeValidation.h"

#include <algorithm>

namespace facetta {

qsizetype firstCharacterSize(QStringView text) {
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) return 2;
    return std::min<qsizetype>(text.size(), 1);
}

// Empty text passes, which is what lets deletions through partialValidate. QChar::isDigit accepts
// decimal digits of other scripts too, not just 0 to 9.
bool isDecimalDigits(QStringView text) {
    while (!text.isEmpty()) {
        const qsizetype size = firstCharacterSize(text);
        // A lone surrogate is no digit.
        const char32_t character = size == 2 ? QChar::surrogateToUcs4(text[0], text[1]) : text[0].unicode();
        if (text[0].isSurrogate() && size == 1) return false;
        if (!QChar::isDigit(character)) return false;
        text = text.sliced(size);
    }
    return true;
}

// Pasting "123456" into an empty cell gives room 1, so the cell keeps "1" and "23456" is the
// remainder. Typing 7 after an existing "5" gives room 0, so "5" stays and "7" is the remainder.
PasscodeEdit partialValidate(const QString& old, int location, int length, const QString& proposed) {
    if (proposed.size() <= 1) {
        if (isDecimalDigits(proposed)) return PasscodeEditAccepted{};
        return PasscodeEditRejected{};
    }
    const auto oldSize = static_cast<int>(old.size());
    // Clamping keeps the slices below inside the old text, whatever selection was recorded.
    location = std::clamp(location, 0, oldSize);
    length = std::clamp(length, 0, oldSize - location);
    // What is left of a one-character cell once the selection is gone.
    const int room = std::max(0, length + 1 - oldSize);
    const QString fitting = proposed.mid(location, room);
    if (!isDecimalDigits(fitting)) return PasscodeEditRejected{};
    const auto insertedSize = static_cast<int>(proposed.size()) - (oldSize - length);
    const QString inserted = proposed.mid(location, std::max(0, insertedSize));
    return PasscodeEditReplaced{old.left(location) + old.mid(location + length) + fitting, location + room,
                                inserted.mid(room)};
}

}  // namespace facetta
