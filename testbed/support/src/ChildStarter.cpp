#include "ChildStarter.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace testbed::detail {

namespace {

constexpr const char* kOwnNetworkNamespace = "/proc/thread-self/ns/net";

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

ino_t networkNamespaceOf(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? status.st_ino : 0;
}

// Puts a descriptor at a fixed number, open across the exec.
bool place(int from, int to) {
    if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
    return ::dup2(from, to) == to;
}

// In the child: writes errno for the parent to read, and ends.
[[noreturn]] void reportFailure(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof(error));
    ::_exit(127);
}

// In the child: only async-signal-safe calls until the exec, and no return. A failure is written to
// `report` as an errno.
[[noreturn]] void becomeTheProgram(const PreparedLaunch& launch, char* const* argv, char* const* envp,
                                   pid_t parent, int namespaceToEnter, int report) {
    const auto fail = [report] { reportFailure(report); };
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The test died before the signal was asked for: nobody would send it.
    if (::getppid() != parent) ::_exit(127);
    if (namespaceToEnter >= 0 && ::setns(namespaceToEnter, CLONE_NEWNET) != 0) fail();
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.standardInput >= 0) {
        if (!place(launch.standardInput, STDIN_FILENO)) fail();
    } else {
        const int empty = ::open("/dev/null", O_RDONLY);
        if (empty < 0 || !place(empty, STDIN_FILENO)) fail();
        if (empty != STDIN_FILENO) ::close(empty);
    }
    if (launch.standardOutput >= 0 && !place(launch.standardOutput, STDOUT_FILENO)) fail();
    if (launch.standardError >= 0 && !place(launch.standardError, STDERR_FILENO)) fail();
    if (launch.extraDescriptor >= 0 && !place(launch.extraDescriptor, 3)) fail();
    ::execve(launch.path.c_str(), argv, envp);
    reportFailure(report);
}

// The thread that forks every child. A child's parent-death signal fires when the thread that
// forked it ends, not the process; a test's own threads (a queue's, a namespace's) come and go,
// this one lives as long as the process.
class Starter {
public:
    using Job = std::packaged_task<std::expected<pid_t, int>()>;

    static Starter& ofThisProcess() {
        static std::atomic<Starter*> current{nullptr};
        Starter* starter = current.load();
        // A forked copy of the test (a death test) has no starter thread: it makes its own, and
        // leaves the copied one alone (its lock may be held by a thread that is not there).
        while (starter == nullptr || starter->owner_ != ::getpid()) {
            auto* made = new Starter(::getpid());
            if (current.compare_exchange_strong(starter, made)) {
                made->begin();
                return *made;
            }
            delete made;
        }
        return *starter;
    }

    std::expected<pid_t, int> run(Job job) {
        auto result = job.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        changed_.notify_one();
        return result.get();
    }

    ino_t networkNamespace() const { return networkNamespace_; }

private:
    explicit Starter(pid_t owner) : owner_(owner) {}

    void begin() {
        // Held through a pointer nobody deletes: the thread serves until the process ends.
        std::thread([this] {
            const int own = ::open(kOwnNetworkNamespace, O_RDONLY | O_CLOEXEC);
            networkNamespace_ = own < 0 ? 0 : networkNamespaceOf(own);
            if (own >= 0) ::close(own);
            for (;;) {
                Job job;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return !jobs_.empty(); });
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                }
                job();
            }
        }).detach();
    }

    const pid_t owner_;
    std::atomic<ino_t> networkNamespace_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
};

std::expected<pid_t, int> forkAndExec(const PreparedLaunch& launch, int namespaceToEnter) {
    auto arguments = launch.arguments;
    auto environment = launch.environment;
    const auto argv = pointers(arguments);
    const auto envp = pointers(environment);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
    const pid_t parent = ::getpid();
    // vfork, not fork: a fork of a test process write-protects every page of it, and each of its
    // threads then faults on its next write to each page, long after the child has exec'd (the
    // program under test pays that in whatever it times next). The child shares the memory until
    // its exec, and makes only async-signal-safe calls meanwhile.
    const pid_t pid = ::vfork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(error);
    }
    if (pid == 0) {
        ::close(report[0]);
        becomeTheProgram(launch, argv.data(), envp.data(), parent, namespaceToEnter, report[1]);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t count = 0;
    do {
        count = ::read(report[0], &error, sizeof(error));
    } while (count < 0 && errno == EINTR);
    ::close(report[0]);
    if (count != static_cast<ssize_t>(sizeof(error))) return pid;  // closed by the exec
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(error);
}

}  // namespace

std::expected<pid_t, int> startChild(const PreparedLaunch& launch) {
    auto& starter = Starter::ofThisProcess();
    // The caller's namespace, entered by the child when it is not the starter's.
    const int callers = ::open(kOwnNetworkNamespace, O_RDONLY | O_CLOEXEC);
    const ino_t callersNamespace = callers < 0 ? 0 : networkNamespaceOf(callers);
    auto result = starter.run(Starter::Job([&] {
        const bool elsewhere = callers >= 0 && callersNamespace != starter.networkNamespace();
        return forkAndExec(launch, elsewhere ? callers : -1);
    }));
    if (callers >= 0) ::close(callers);
    return result;
}

}  // namespace testbed::detail
