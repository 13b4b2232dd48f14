#pragma once

#include <QString>
#include <variant>

namespace facetta {

// What a one-digit cell makes of an edit.
struct PasscodeEditAccepted {
    bool operator==(const PasscodeEditAccepted&) const = default;
};
struct PasscodeEditRejected {
    bool operator==(const PasscodeEditRejected&) const = default;
};
// The edit does not fit: the cell shows `text` with the caret at `caret`, and `remainder`, the
// inserted text beyond what fitted, goes on to the next cell.
struct PasscodeEditReplaced {
    QString text;
    int caret = 0;
    QString remainder;
    bool operator==(const PasscodeEditReplaced&) const = default;
};
using PasscodeEdit = std::variant<PasscodeEditAccepted, PasscodeEditRejected, PasscodeEditReplaced>;

// UTF-16 units of the text's first character: 2 for a surrogate pair, 0 for an empty text.
qsizetype firstCharacterSize(QStringView text);

// True when every character of the text is a decimal digit of any script (an empty text too).
bool isDecimalDigits(QStringView text);

// Judges the edit of a one-digit cell that held `old` with the selection (`location`, `length`)
// and would hold `proposed` after it; positions and lengths in UTF-16 units. A digit typed before
// or after the cell's digit, or a pasted code, keeps what fits and hands the rest on, so no typed
// digit is lost; a non-digit among what would stay is refused.
PasscodeEdit partialValidate(const QString& old, int location, int length, const QString& proposed);

}  // namespace facetta
