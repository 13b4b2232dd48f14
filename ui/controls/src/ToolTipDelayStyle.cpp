#include "facetta/ToolTipDelayStyle.h"

#include <cmath>

#include "platform/defaults/UserDefaults.h"

namespace facetta {

ToolTipDelayStyle::ToolTipDelayStyle(QStyle* base) : QProxyStyle(base) {}

int ToolTipDelayStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) {
        // Read on every hint: the start stores the delay after the style is in place.
        const auto delay = platform::UserDefaults::standard()->get<double>(kDelayKey);
        if (delay && std::isfinite(*delay) && *delay >= 0) return static_cast<int>(std::lround(*delay));
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace facetta
