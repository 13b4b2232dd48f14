#pragma once

#include <cstdint>

namespace tessary {

// Every start of a tunnel or of the proxy is a connection attempt with a number of its own, drawn
// from one process-wide sequence, and each status names the attempt it belongs to. A reconnect's
// new attempt therefore has a higher number than the tunnel it replaces, whichever of the two
// reports first: an observer tells the old tunnel's end from the new attempt's by the number, not
// by the order the reports arrive in. Numbers start at 1; 0 is a status heard before any start
// (a tunnel found running at launch).
std::uint64_t nextConnectionAttempt();

}  // namespace tessary
