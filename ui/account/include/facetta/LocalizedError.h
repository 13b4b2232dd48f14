#pragma once

#include <QString>

#include "platform/error/Error.h"

namespace facetta {

// What an account screen says for an error: the string table's text when the description is a
// key (the account services describe their refusals by key), else the description as it is.
// Every account screen shows errors through this one lookup.
QString localizedDescription(const platform::Error& error);

}  // namespace facetta
