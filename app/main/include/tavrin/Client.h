#pragma once

namespace tavrin {

struct EngineSurroundings;
struct PrimaryStart;

// The client's composition root: builds the engine, the services, the controllers and the
// screens, runs the launch and the main loop, and releases everything in reverse order once the
// loop has ended. Returns the program's exit status.
int runClient(PrimaryStart& start);
// The same with the engine's surroundings given (a test bed's backend, helper program and
// keys); the one above leaves them to the build's deployment.
int runClientWith(PrimaryStart& start, EngineSurroundings surroundings);

}  // namespace tavrin
