#pragma once

namespace tavrin {

struct PrimaryStart;

// The client's composition root: builds the engine, the services, the controllers and the
// screens, runs the launch and the main loop, and releases everything in reverse order once the
// loop has ended. Returns the program's exit status.
int runClient(PrimaryStart& start);

}  // namespace tavrin
