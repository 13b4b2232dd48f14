#pragma once

namespace facetta {

// Which fields of a sign-in step an answer blames, so the step can mark them; `locked` is an
// account the backend has locked, where no field is at fault.
enum class AuthorizationErrorReason { email, password, emailAndPassword, locked };

}  // namespace facetta
