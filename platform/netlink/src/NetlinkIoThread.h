#pragma once

#include <asio/io_context.hpp>

namespace platform::detail {

// The one thread on which every monitor's event socket is read. It is made on first use and
// lives as long as the process: monitors come and go, and none of them may wait for it.
asio::io_context& netlinkIoContext();

}  // namespace platform::detail
