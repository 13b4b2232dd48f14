#pragma once

namespace facetta {

// The connection state as the interface shows it.
enum class ScreenState { on, off, enabling, disabling };

}  // namespace facetta
