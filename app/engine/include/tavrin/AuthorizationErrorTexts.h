#pragma once

#include <optional>
#include <string>

#include "acctora/AuthorizationError.h"
#include "facetta/AuthorizationErrorReason.h"

namespace tavrin {

// What the user reads for an account refusal: the localised text of its key.
std::string errorDescription(acctora::AuthorizationError error);

// Which fields of a sign-in step an error blames; none for an error that is not an account
// refusal.
std::optional<facetta::AuthorizationErrorReason> reason(const platform::Error& error);

}  // namespace tavrin
