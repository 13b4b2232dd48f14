#pragma once

#include <QProxyStyle>
#include <string_view>

namespace facetta {

// The application's style: its base, but tool tips wake up after the delay kept under the
// standard defaults' key (in milliseconds), when one is kept.
class ToolTipDelayStyle final : public QProxyStyle {
public:
    static constexpr std::string_view kDelayKey = "NSInitialToolTipDelay";

    // Takes the base style over.
    explicit ToolTipDelayStyle(QStyle* base);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

}  // namespace facetta
