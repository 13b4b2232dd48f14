#pragma once

#include <asio/io_context.hpp>

namespace platform::detail {

// The one thread on which every bus connection's descriptor is watched. It is made on first use
// and lives as long as the process, so that no connection ever waits for it.
asio::io_context& dbusIoContext();

}  // namespace platform::detail
