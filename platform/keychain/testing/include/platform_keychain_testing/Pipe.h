#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace platform_keychain_testing {

// A pipe to or from a child process (close-on-exec, so only the end handed to the child gets
// there); each end closes once.
struct Pipe {
    int read = -1;
    int write = -1;

    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }

    // One line from the read end without its newline: what came before the newline, the end of
    // the pipe or the bound.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd descriptor{.fd = read, .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) return line;
            char character = 0;
            if (::read(read, &character, 1) != 1 || character == '\n') return line;
            line += character;
        }
    }
};

}  // namespace platform_keychain_testing
