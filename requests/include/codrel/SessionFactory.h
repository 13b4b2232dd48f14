#pragma once

#include <memory>

#include "codrel/SessionProvider.h"

namespace codrel {

// The kinds of session provider. `default` is a C++ keyword, so its case carries a trailing
// underscore.
enum class SessionFactory { shared, default_, ephemeral };

// A new provider of the kind: the process's shared session (no delegate), or one session of
// the default or ephemeral configuration whose delegate is a wrapper with the mode `none` and
// whose delegate queue is the main queue. Each provider makes its session once and reuses it.
std::shared_ptr<SessionProvider> make(SessionFactory kind);

}  // namespace codrel
