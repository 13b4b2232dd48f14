/*
 * Hands out the paths of external command line tools, taken from compile-time macros instead of a
 * search at run time.
 */
#include "platform/process/SystemTools.h"

namespace platform {

std::string_view lsofPath() { return TAVRIN_LSOF_PATH; }

std::string_view psPath() { return TAVRIN_PS_PATH; }

std::string_view killPath() { return TAVRIN_KILL_PATH; }

std::string_view xdgOpenPath() { return TAVRIN_XDG_OPEN_PATH; }

std::string_view pkexecPath() { return TAVRIN_PKEXEC_PATH; }

std::string_view aptGetPath() { return TAVRIN_APT_GET_PATH; }

}  // namespace platform
