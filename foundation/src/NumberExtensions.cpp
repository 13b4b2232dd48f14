#include "bedrune/NumberExtensions.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/error/Fatal.h"

namespace bedrune {
namespace {

// Every finite float has at most 149 fraction digits in its exact decimal form.
constexpr std::int64_t kMaxFractionDigits = 150;

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) platform::fatal("newlocale cannot make the C locale");
    return locale;
}

// Switches the calling thread to the C locale for its lifetime.
class ScopedCLocale {
public:
    ScopedCLocale() : previous_(uselocale(cLocale())) {}
    ~ScopedCLocale() { uselocale(previous_); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string string(float value, std::int64_t fractionDigits) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+∞" : "-∞";
    const int digits = static_cast<int>(std::clamp<std::int64_t>(fractionDigits, 0, kMaxFractionDigits));
    ScopedCLocale locale;
    // glibc prints the exact binary value, rounded to nearest with ties to even.
    const double exact = value;
    const int length = std::snprintf(nullptr, 0, "%.*f", digits, exact);
    if (length < 0) return "NaN";
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", digits, exact);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace bedrune
