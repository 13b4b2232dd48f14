#pragma once

#include <sys/types.h>

#include <expected>

#include "OwnedDescriptor.h"
#include "platform/error/Error.h"
#include "platform/process/ProcessLaunch.h"

namespace platform::detail {

// A started child: its pid, two pidfds for it, and our ends of its output pipes (none for a
// detached child).
struct SpawnedChild {
    pid_t pid = -1;
    OwnedDescriptor pidfd;
    OwnedDescriptor exitNotice;
    OwnedDescriptor output;
    OwnedDescriptor error;
};

std::expected<SpawnedChild, Error> spawnChild(const ProcessLaunch& launch);

}  // namespace platform::detail
