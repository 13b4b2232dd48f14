#pragma once

#include <asio/io_context.hpp>

namespace platform::detail {

// The one thread on which children started without a context of their own are watched. Made
// on first use and kept for the life of the process: children outlive their handles.
asio::io_context& processIoContext();

}  // namespace platform::detail
