#pragma once

#include <expected>
#include <filesystem>

#include "platform/error/Error.h"

namespace platform {

// Leaves a record of a fatal signal for the next start to send. At installation it opens a new
// record (mode 0600) in `folder`, holds a lock on it for the process's life, prepares the
// record's header and loads what the backtrace needs; on SIGSEGV, SIGBUS, SIGILL, SIGFPE or
// SIGABRT a handler on its own 64 KiB alternate stack writes the signal, the time and the
// backtrace with async-signal-safe calls only, then lets the signal's default action end the
// process. Installed once per process, before threads start (the alternate stack is the
// installing thread's: other threads handle on their own stacks); a second installation is refused.
std::expected<void, Error> installCrashHandler(const std::filesystem::path& folder);

// At a clean exit: the handlers stand down and the empty record goes.
void removeCrashRecord();

}  // namespace platform
