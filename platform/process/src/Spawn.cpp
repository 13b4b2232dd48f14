/*
 * Starts a child process from a ProcessLaunch and returns its pid, two pidfds and the reading ends
 * of its output pipes. spawnChild first makes the pipes through makePipe and pipeHolding, then
 * records in FileActions how they become descriptors 0, 1 and 2 in the child, and finally hands
 * everything to posix_spawn. A failure before the spawn leaves no child behind, and a failure
 * after it kills and reaps the child first, so an error means there is no process left to look
 * after.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "Pidfd.h"

extern char** environ;

namespace platform::detail {

namespace {

// A default Pipe holds no descriptors, which is how a detached launch leaves its output and error
// unset.
struct Pipe {
    OwnedDescriptor readEnd;
    OwnedDescriptor writeEnd;
};

// Keeps a descriptor clear of 0, 1 and 2, which the child's file actions overwrite: a process
// started with a standard descriptor closed gets pipes there.
std::expected<OwnedDescriptor, Error> aboveStandardDescriptors(OwnedDescriptor descriptor) {
    if (descriptor.get() > STDERR_FILENO) {
        return descriptor;
    }
    // The duplicate takes the lowest free number from 3 upwards, so a pipe end that arrived as 1
    // may become 3. F_DUPFD_CLOEXEC is needed because a plain duplicate would lose the
    // close-on-exec flag set by pipe2.
    int moved = ::fcntl(descriptor.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) {
        return std::unexpected(Error::posix(errno));
    }
    return OwnedDescriptor(moved);
}

std::expected<Pipe, Error> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::unexpected(Error::posix(errno));
    }
    OwnedDescriptor readEnd(ends[0]);
    OwnedDescriptor writeEnd(ends[1]);
    auto safeRead = aboveStandardDescriptors(std::move(readEnd));
    if (!safeRead) {
        return std::unexpected(safeRead.error());
    }
    auto safeWrite = aboveStandardDescriptors(std::move(writeEnd));
    if (!safeWrite) {
        return std::unexpected(safeWrite.error());
    }
    return Pipe{std::move(*safeRead), std::move(*safeWrite)};
}

// A pipe already holding the whole input, its writing end closed: the child reads it and then
// sees the end, and this process never writes to a pipe whose reader may be gone (SIGPIPE).
std::expected<OwnedDescriptor, Error> pipeHolding(const std::string& input) {
    auto pipe = makePipe();
    if (!pipe) {
        return std::unexpected(pipe.error());
    }
    int capacity = ::fcntl(pipe->writeEnd.get(), F_GETPIPE_SZ);
    if (capacity >= 0 && input.size() > static_cast<std::size_t>(capacity)) {
        // Past the limit an unprivileged process may set, the write below stops short.
        (void)::fcntl(pipe->writeEnd.get(), F_SETPIPE_SZ, static_cast<int>(input.size()));
    }
    // Nothing reads the pipe until the child starts, so a blocking write to a full pipe would wait
    // forever. The flag belongs to the writing end alone, and the child's standard input still
    // blocks as programs expect.
    if (::fcntl(pipe->writeEnd.get(), F_SETFL, O_NONBLOCK) != 0) {
        return std::unexpected(Error::posix(errno));
    }
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t count = ::write(pipe->writeEnd.get(), input.data() + written, input.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            // EAGAIN here means the pipe is full with input left over. It is reported as EFBIG,
            // since trying again could not help.
            return std::unexpected(Error::posix(errno == EAGAIN ? EFBIG : errno));
        }
        written += static_cast<std::size_t>(count);
    }
    return std::move(pipe->readEnd);
}

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    explicit SpawnAttributes(bool newSession) {
        ::posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        // A blocked mask and ignored signals survive exec, so without these two flags the child
        // would inherit whatever this process had set.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (newSession) {
            flags |= POSIX_SPAWN_SETSID;
        }
        ::posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// The pointers lead into the given strings, so the vector passed in must outlive the result and
// stay unchanged. An empty list gives a lone null pointer, which is a valid empty argument or
// environment list.
std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::expected<SpawnedChild, Error> spawnChild(const ProcessLaunch& launch) {
    // Only absolute paths are taken, so the current directory never decides which program runs:
    // "usr/bin/echo" ends here with EINVAL.
    if (launch.path.empty() || launch.path.front() != '/') {
        return std::unexpected(Error::posix(EINVAL));
    }
    Pipe output;
    Pipe error;
    if (!launch.detached) {
        auto outputPipe = makePipe();
        if (!outputPipe) {
            return std::unexpected(outputPipe.error());
        }
        auto errorPipe = makePipe();
        if (!errorPipe) {
            return std::unexpected(errorPipe.error());
        }
        output = std::move(*outputPipe);
        error = std::move(*errorPipe);
    }
    OwnedDescriptor input;
    if (launch.standardInput) {
        auto holding = pipeHolding(*launch.standardInput);
        if (!holding) {
            return std::unexpected(holding.error());
        }
        input = std::move(*holding);
    }

    // The actions run in the child in the order they are added. Closing everything from 3 up must
    // come last, because the pipe ends being duplicated are themselves numbered 3 or higher. A
    // detached child gets no action for 1 and 2 and so keeps this process's own.
    FileActions actions;
    if (input.get() >= 0) {
        ::posix_spawn_file_actions_adddup2(actions.get(), input.get(), STDIN_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (!launch.detached) {
        ::posix_spawn_file_actions_adddup2(actions.get(), output.writeEnd.get(), STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(actions.get(), error.writeEnd.get(), STDERR_FILENO);
    }
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    SpawnAttributes attributes(launch.detached);

    // By convention argv[0] is the program itself: "/bin/sleep" with the argument "30" becomes
    // "/bin/sleep", "30", null.
    std::vector<std::string> argumentTexts{launch.path};
    argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp;
    if (launch.environment) {
        envp = pointersTo(*launch.environment);
    }

    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno. An environment that is given
    // but empty starts the child with no variables, while one that is absent passes on this
    // process's own.
    int spawned = ::posix_spawn(&pid, launch.path.c_str(), actions.get(), attributes.get(), argv.data(),
                                launch.environment ? envp.data() : environ);
    if (spawned != 0) {
        return std::unexpected(Error::posix(spawned));
    }

    // Two pidfds: one for signalling and reaping, one for the watcher to poll.
    OwnedDescriptor pidfd(::pidfd_open(pid, 0));
    // When pidfd_open fails no fcntl is made, so errno still holds the reason for the branch
    // below.
    OwnedDescriptor exitNotice(pidfd.get() < 0 ? -1 : ::fcntl(pidfd.get(), F_DUPFD_CLOEXEC, 0));
    if (exitNotice.get() < 0) {
        // Without them the child could be neither reaped without blocking nor signalled
        // safely, so it is stopped and reaped at once.
        int reason = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(Error::posix(reason));
    }
    // The writing ends stay behind in the locals and close on return. If this process kept them,
    // the reading ends would never see the end of the output.
    return SpawnedChild{pid, std::move(pidfd), std::move(exitNotice), std::move(output.readEnd),
                        std::move(error.readEnd)};
}

}  // namespace platform::detail
