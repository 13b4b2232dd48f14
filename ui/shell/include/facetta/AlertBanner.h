#pragma once

#include <QString>
#include <utility>

namespace facetta {

// A banner of the bottom panel.
enum class AlertBanner { offline };

// The banner's title and action title.
std::pair<QString, QString> titles(AlertBanner banner);

}  // namespace facetta
