#include <malloc.h>

#include "tavrin/Client.h"
#include "tavrin/ProgramStart.h"

int main(int argc, char** argv) {
    // Most of the client's threads wait on sockets and queues and allocate little, yet glibc gives
    // each thread that allocates an arena of its own, which keeps its freed pages: two arenas keep
    // the idle program 1 to 3 MB smaller. Set before any thread starts.
    mallopt(M_ARENA_MAX, 2);
    return tavrin::startProgram(argc, argv, tavrin::runClient);
}
