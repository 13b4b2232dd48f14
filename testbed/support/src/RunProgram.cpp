/*
 * Runs a program to its end and returns its exit status and its output, with standard output and
 * standard error mixed in one pipe.
 */
#include "testbed/RunProgram.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testbed/ChildProcess.h"

namespace testbed {

std::expected<ProgramResult, std::string> runProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return std::unexpected("no program to run");
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    }
    auto child = ChildProcess::spawn({.arguments = arguments,
                                      .environment = environmentWith({}),
                                      .standardOutput = pipeEnds[1],
                                      .standardError = pipeEnds[1]});
    ::close(pipeEnds[1]);
    if (!child) {
        ::close(pipeEnds[0]);
        return std::unexpected("cannot run the program: " + child.error());
    }

    ProgramResult result;
    char chunk[4096];
    // End of file comes only once the write ends are closed, the parent's own included. Reading up
    // to it before wait() matters: a child with more output than the pipe holds would block, and
    // wait() with it.
    for (;;) {
        ssize_t count = ::read(pipeEnds[0], chunk, sizeof(chunk));
        if (count > 0) {
            result.output.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    result.exitStatus = child->wait();
    return result;
}

}  // namespace testbed
