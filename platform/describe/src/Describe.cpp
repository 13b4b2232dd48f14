/*
 * Produces the log text of quoted strings, floating-point numbers and errors. The header's
 * templates choose a form at compile time and call in here when they reach such a value, so a list
 * of doubles sends its elements one by one through describeDouble. Both number functions share one
 * template and differ in the type and in the limit above which it turns exponential. No state is
 * kept between calls.
 */
#include "platform/describe/Describe.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/base/ControlCharacters.h"
#include "platform/base/Hex.h"

namespace platform {

std::string debugString(std::string_view text) {
    std::string quoted = "\"";
    quoted.reserve(text.size() + 2);
    for (char character : text) {
        auto byte = static_cast<unsigned char>(character);
        switch (character) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\'':
                quoted += "\\'";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\0':
                quoted += "\\0";
                break;
            default:
                // Bytes of multi-byte characters (0x80 and up) pass through: only ASCII controls escape.
                if (isControlCharacter(character)) {
                    // ESC is 0x1B and gives the digits 1 and B. The second call passes the whole
                    // byte and relies on hexDigit using its low four bits.
                    quoted += "\\u{";
                    quoted += hexDigit(byte >> 4, HexCase::upper);
                    quoted += hexDigit(byte, HexCase::upper);
                    quoted += "}";
                } else {
                    quoted += character;
                }
        }
    }
    quoted += '"';
    return quoted;
}

namespace detail {
namespace {

// The shortest digits that read back, laid out as the platform prints them: plain decimal with
// ".0" on whole numbers, and exponential below 0.0001 or above the largest integer the type holds
// exactly (2^53 for double, 2^24 for float).
template <class Floating>
std::string shortestForm(Floating value, Floating largestExactInteger) {
    // NaN and infinity leave here because their text has no exponent for the parsing below to
    // find.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Since -0.0 < 0 is false, the sign of a zero has to come from signbit.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same value of
    // this type, so 0.1f gives 1e-01.
    auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (status != std::errc()) return "nan";
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));

    // scientific is "[-]d[.ddd]e±XX": value = 0.DIGITS × 10^decimalExponent.
    const std::size_t exponentAt = scientific.find('e');
    int exponent = 0;
    // from_chars takes a minus but no plus, so a plus is skipped along with the e: e+16 reads as
    // 16, e-05 as -5.
    std::from_chars(scientific.data() + exponentAt + (scientific[exponentAt + 1] == '+' ? 2 : 1),
                    scientific.data() + scientific.size(), exponent);
    const int decimalExponent = exponent + 1;
    // 0.0001 is 1e-04, giving -3, and stays decimal; 0.00001 gives -4 and does not. The largest
    // exact integer itself still prints as a decimal.
    if (decimalExponent < -3 || std::fabs(value) > largestExactInteger) return std::string(scientific);

    std::string digits;
    for (char character : scientific.substr(0, exponentAt)) {
        if (character >= '0' && character <= '9') digits += character;
    }
    const int digitCount = static_cast<int>(digits.size());
    std::string text = value < 0 ? "-" : "";
    if (decimalExponent <= 0) {
        // 0.0001 has the digit 1 and three zeros in front of it.
        text += "0." + std::string(static_cast<std::size_t>(-decimalExponent), '0') + digits;
    } else if (decimalExponent < digitCount) {
        text += digits.substr(0, static_cast<std::size_t>(decimalExponent)) + "." +
                digits.substr(static_cast<std::size_t>(decimalExponent));
    } else {
        // 1e15 has one digit and decimalExponent 16, so 15 zeros follow before the ".0".
        text += digits + std::string(static_cast<std::size_t>(decimalExponent - digitCount), '0') + ".0";
    }
    return text;
}

}  // namespace

std::string describeDouble(double value) { return shortestForm(value, 0x1p53); }

// The f suffix matters: both arguments must deduce the same Floating.
std::string describeFloat(float value) { return shortestForm(value, 0x1p24f); }

std::string describeError(const Error& error) {
    // An error without a description prints "(null)", as the platform's errors without one do.
    std::string description = error.description().empty() ? "(null)" : error.description();
    return "Error Domain=" + error.domain() + " Code=" + std::to_string(error.code()) + " \"" + description +
           "\"";
}

}  // namespace detail
}  // namespace platform
