#pragma once

namespace platform {

// The two moments of a suspend: before the machine sleeps, and after it has woken.
enum class PowerEvent { sleep, wake };

}  // namespace platform
