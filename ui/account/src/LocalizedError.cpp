/*
 * Looks up an error's description as a localization key for display.
 */
#include "facetta/LocalizedError.h"

#include "facetta/Localized.h"

namespace facetta {

QString localizedDescription(const platform::Error& error) { return localized(error.description()); }

}  // namespace facetta
