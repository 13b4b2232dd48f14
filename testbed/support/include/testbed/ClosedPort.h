#pragma once

namespace testbed {

// A port on 127.0.0.1 that nothing listens on: bound, read, and let go. A connection to it is
// refused at once.
int closedLoopbackPort();

}  // namespace testbed
