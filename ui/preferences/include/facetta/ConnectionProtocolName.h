#pragma once

#include <QString>
#include <optional>

#include "tessary/ConnectionProtocol.h"

namespace facetta {

// The protocol's display name in the user's language.
QString name(tessary::ConnectionProtocol protocol);
// The first protocol, in declaration order, whose display name is exactly the title; none for a
// title no protocol carries (one of another language, after the language changed).
std::optional<tessary::ConnectionProtocol> protocolByName(const QString& title);

}  // namespace facetta
