/*
 * Launches real child processes through Command and checks what its handlers report: lines of
 * output, lines of errors and a final status. Most checks go through a recorder that puts all
 * three kinds of report into one list, so their order can be tested too. A test attaches its
 * handlers, then runs the command, then waits for the termination before comparing. The later
 * tests run the system tools that Command can find by itself against a socket and a child of this
 * very process.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tessary/Command.h"
#include "testbed/Recorder.h"
#include "testbed/TempDir.h"

namespace {

using tessary::Command;
using tessary::Tool;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Only an upper limit for waits that end as soon as the awaited report comes, so a passing test
// does not spend it.
constexpr auto kBound = std::chrono::seconds(20);

// Writes an executable shell script into the folder.
std::string writeScript(const testbed::TempDir& folder, const std::string& name, const std::string& body) {
    auto path = folder.path() / name;
    // The stream is a temporary, closed at the end of this statement. The script is therefore
    // complete when it is launched, and Linux would refuse to execute a file still open for
    // writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Everything a command reported, in the order it came; "end <status>" for the termination.
class Recorder {
public:
    // The handlers keep a pointer to this recorder, so it must outlive the last report of the
    // command, not just the command object.
    void attach(Command& command) {
        command.setupOutputHandler([this](const std::string& line) { events_.record("out " + line); });
        command.setupErrorHandler([this](const std::string& line) { events_.record("err " + line); });
        command.setTerminationHandler([this](std::int32_t status) {
            // Recorded before ends_, because awaitEnd() wakes on ends_ and must then find the
            // "end" entry already in events_.
            events_.record("end " + std::to_string(status));
            ends_.record(status);
        });
    }

    // The events once the termination has come, or what came within the bound.
    std::vector<std::string> awaitEnd() {
        // The result is not checked here: after a timeout the list simply lacks its "end" entry,
        // and the caller's comparison fails.
        ends_.waitForCount(1, kBound);
        return events_.values();
    }

    std::vector<std::string> events() const { return events_.values(); }

private:
    testbed::Recorder<std::string> events_;
    testbed::Recorder<std::int32_t> ends_;
};

// Picks the events of one kind and strips the prefix, keeping their order: {"out one", "err e1",
// "out two"} with "out " gives {"one", "two"}.
std::vector<std::string> only(const std::vector<std::string>& events, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const auto& event : events) {
        if (event.starts_with(prefix)) {
            kept.push_back(event.substr(prefix.size()));
        }
    }
    return kept;
}

struct CommandCase {
    const char* name;
    std::string script;  // empty: the path below is run as it is
    std::vector<std::string> arguments;
    bool terminate;
    std::vector<std::string> output;
    std::vector<std::string> errors;
    // The exit code, or the signal number when a signal ended the child.
    int status;
    // Last and defaulted, so that rows with a script can leave it out.
    std::string path = {};

    friend void PrintTo(const CommandCase& row, std::ostream* stream) { *stream << row.name; }
};

class CommandTableTest : public testing::TestWithParam<CommandCase> {};

// Compares the lines of each stream separately, as the order between output and errors is not
// fixed. What is fixed is that one termination comes, after all lines.
TEST_P(CommandTableTest, ReportsLinesThenTheStatus) {
    const CommandCase& row = GetParam();
    testbed::TempDir folder;
    std::string path = row.script.empty() ? row.path : writeScript(folder, "tool", row.script);
    auto command = Command::create(path);
    command->setArguments(row.arguments);
    Recorder recorder;
    recorder.attach(*command);
    // Inheritable, as descriptors other code of a process opens often are.
    int stray = ::open("/dev/null", O_RDONLY);

    // The stray descriptor stays open across the launch. A child that inherited it would show one
    // more number in the row that lists /proc/self/fd.
    command->run(false);
    ::close(stray);
    if (row.terminate) {
        // The row that sets terminate sleeps for 30 seconds, so the child is still there to be
        // signalled.
        EXPECT_TRUE(command->isRunning());
        command->terminate();
    }
    auto events = recorder.awaitEnd();

    ASSERT_FALSE(events.empty());
    // Being last also proves that text without a line end, such as "last", is handed out before
    // the termination.
    EXPECT_EQ(events.back(), "end " + std::to_string(row.status));
    EXPECT_THAT(only(events, "end "), testing::SizeIs(1));
    EXPECT_THAT(only(events, "out "), ElementsAreArray(row.output));
    EXPECT_THAT(only(events, "err "), ElementsAreArray(row.errors));
    EXPECT_FALSE(command->isRunning());
}

// Full of characters a shell would split, expand or run, so the row using it fails if arguments
// pass through a shell on their way to the child.
const std::string kLiteralArgument = "two words; echo injected $(id) `id` \"q\" 'q' *";

// The first row ends "two" with \r\n and expects both characters gone. The SIGTERM row uses exec
// so that the signal reaches sleep itself and not a shell waiting for it. A path that cannot be
// launched is reported like a run, with one error line and status 127.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTableTest,
    testing::Values(
        CommandCase{"LinesOfBothStreamsInOrder",
                    "printf 'one\\ntwo\\r\\n'; printf 'e1\\ne2\\n' >&2; printf 'last'; printf 'e-last' >&2",
                    {},
                    false,
                    {"one", "two", "last"},
                    {"e1", "e2", "e-last"},
                    0},
        CommandCase{"ExitCode", "echo before; exit 3", {}, false, {"before"}, {}, 3},
        CommandCase{"TerminatedBySigterm", "exec /usr/bin/sleep 30", {}, true, {}, {}, SIGTERM},
        CommandCase{"ArgumentsArriveLiterally",
                    "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done",
                    {kLiteralArgument, "", "plain"},
                    false,
                    {kLiteralArgument, "", "plain"},
                    {},
                    0},
        // The listing's own handle on the folder is the 3.
        CommandCase{"OnlyStandardDescriptorsInherited",
                    "exec /usr/bin/ls /proc/self/fd",
                    {},
                    false,
                    {"0", "1", "2", "3"},
                    {},
                    0},
        CommandCase{"MissingExecutable",
                    "",
                    {},
                    false,
                    {},
                    {"Failed to launch /no/such/tool: No such file or directory"},
                    127,
                    "/no/such/tool"}),
    [](const auto& info) { return std::string(info.param.name); });

// The match is case-sensitive and covers standard output only: "V2RAY gamma" and the error line
// "v2ray err" stay out of the result. The output handler still gets all four lines, before grep()
// returns.
TEST(CommandTest, GrepKeepsOnlyMatchingLinesAndStillHandsAllOut) {
    testbed::TempDir folder;
    auto command = Command::create(
        writeScript(folder, "lister",
                    "printf 'alpha\\nbeta v2ray\\nV2RAY gamma\\n'; printf 'v2ray err\\n' >&2; "
                    "printf 'v2ray-core'"));
    std::vector<std::string> handed;
    command->setupOutputHandler([&](const std::string& line) { handed.push_back(line); });
    EXPECT_THAT(command->grep("v2ray"), ElementsAre("beta v2ray", "v2ray-core"));
    EXPECT_THAT(handed, ElementsAre("alpha", "beta v2ray", "V2RAY gamma", "v2ray-core"));
}

TEST(CommandTest, RunsOnceAndWaitsOnTheCallingThread) {
    testbed::TempDir folder;
    // The script appends one line here on each launch, so the file counts the launches.
    auto marks = folder.path() / "marks";
    auto command = Command::create(writeScript(folder, "marker", "echo run >> \"$1\""));
    command->setArguments({marks});
    std::vector<std::thread::id> terminations;
    command->setTerminationHandler([&](std::int32_t) { terminations.push_back(std::this_thread::get_id()); });

    command->run(true);
    // Neither this call nor the grep() after it may launch the script again, so the file keeps a
    // single "run".
    command->run(true);
    EXPECT_THAT(command->grep("run"), testing::IsEmpty());

    // One entry means one termination, and its id shows that run(true) calls the handler on the
    // thread that waits.
    EXPECT_THAT(terminations, ElementsAre(std::this_thread::get_id()));
    std::ifstream kept(marks);
    std::string content((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(content, "run\n");
}

TEST(CommandTest, DroppingTheCommandNeitherStopsNorWaits) {
    testbed::TempDir folder;
    auto gate = folder.path() / "gate";
    // Opening a FIFO for reading blocks until a writer opens it, which keeps the child waiting for
    // as long as the test needs.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    Recorder recorder;
    {
        // Only the command lives in this inner scope. The recorder is outside because reports
        // arrive after the command is dropped.
        auto command =
            Command::create(writeScript(folder, "waiter", "read line < \"$1\"; echo \"got $line\""));
        command->setArguments({gate});
        recorder.attach(*command);
        command->run(false);
    }
    // The child is still held at the gate, so an event here would mean that dropping the command
    // had ended it.
    EXPECT_TRUE(recorder.events().empty());
    std::ofstream(gate) << "go\n";  // blocks until the child opens its end
    EXPECT_THAT(recorder.awaitEnd(), ElementsAre("out got go", "end 0"));
}

TEST(CommandTest, AFailedLaunchReportsOnTheCommandsQueueLikeEveryOtherOutcome) {
    auto command = Command::create("/no/such/tool");
    testbed::Recorder<std::thread::id> threads;
    command->setupErrorHandler([&](const std::string&) { threads.record(std::this_thread::get_id()); });
    command->setTerminationHandler([&](std::int32_t) { threads.record(std::this_thread::get_id()); });

    command->run(false);

    // Two reports are due, the error line and the termination, and neither may come on the thread
    // that called run().
    ASSERT_TRUE(threads.waitForCount(2, kBound));
    EXPECT_THAT(threads.values(), testing::Each(testing::Ne(std::this_thread::get_id())));
}

TEST(CommandTest, AHandlerThatBlocksHoldsUpNoOtherCommand) {
    testbed::Recorder<std::int32_t> secondEnded;
    testbed::Recorder<bool> firstSawTheSecondEnd;
    auto first = Command::create("/usr/bin/true");
    // Blocks until the second command ends. If both shared one queue, that end could not be
    // delivered, and this would record false after kBound.
    first->setTerminationHandler(
        [&](std::int32_t) { firstSawTheSecondEnd.record(secondEnded.waitForCount(1, kBound)); });
    first->run(false);
    auto second = Command::create("/usr/bin/true");
    second->setTerminationHandler([&](std::int32_t status) { secondEnded.record(status); });
    second->run(false);

    // Twice the bound, since the handler may itself wait for kBound before it records. A blocked
    // queue then shows up as false instead of as a missing value.
    ASSERT_TRUE(firstSawTheSecondEnd.waitForCount(1, 2 * kBound));
    EXPECT_EQ(firstSawTheSecondEnd.values(), std::vector<bool>{true});
}

// A listening TCP socket on the loopback address, for the port lister to find.
class LoopbackListener {
public:
    // Close-on-exec keeps the socket out of launched tools, which would otherwise count as further
    // holders of the port.
    LoopbackListener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is still 0, so the system picks a free one and getsockname()
        // tells which. If a step fails, port_ stays 0, which the test checks for.
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(socket_, 1) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~LoopbackListener() { ::close(socket_); }

    int port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

TEST(CommandToolsTest, ResolveToExistingAbsolutePaths) {
    const struct {
        Tool tool;
        const char* name;
    } tools[] = {{Tool::portLister, "lsof"}, {Tool::processLister, "ps"}, {Tool::signalSender, "kill"}};
    for (const auto& tool : tools) {
        std::filesystem::path path = tessary::LaunchPath(tool.tool).executablePath();
        EXPECT_TRUE(path.is_absolute()) << path;
        EXPECT_EQ(path.filename(), tool.name);
        EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path;
    }
}

TEST(CommandToolsTest, PortListerFindsThisProcessListening) {
    LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    std::string portArgument = "-i:" + std::to_string(listener.port());

    auto holders = Command::create(Tool::portLister);
    holders->setArguments({portArgument});
    EXPECT_THAT(holders->grep("LISTEN"), testing::SizeIs(1));

    auto pids = Command::create(Tool::portLister);
    // With -t the lister prints bare process ids, so the one line expected is this process's own.
    pids->setArguments({"-t", portArgument});
    EXPECT_THAT(pids->grep(""), ElementsAre(std::to_string(::getpid())));
}

TEST(CommandToolsTest, ProcessListerShowsACommandLineAndTheSignalSenderEndsIt) {
    Recorder sleeper;
    auto sleeping = Command::create("/usr/bin/sleep");
    sleeping->setArguments({"30"});
    sleeper.attach(*sleeping);
    sleeping->run(false);
    // The sleeper's pid, as the port lister's callers find a pid: through a tool.
    auto finder = Command::create(Tool::processLister);
    // Lists the children of this process; "pid=" leaves the header out. The finder is a child too,
    // so each pid is looked up below to find the sleeper.
    finder->setArguments({"-o", "pid=", "--ppid", std::to_string(::getpid())});
    std::vector<std::string> children;
    finder->setupOutputHandler([&](const std::string& line) { children.push_back(line); });
    finder->run(true);
    std::string sleeperPid;
    for (const auto& line : children) {
        auto lister = Command::create(Tool::processLister);
        // ps pads its columns, so "   4321" has to become "4321" before it can be an argument.
        std::string pid = line.substr(line.find_first_not_of(' '));
        lister->setArguments({"-p", pid, "-o", "command"});
        if (!lister->grep("/usr/bin/sleep 30").empty()) {
            sleeperPid = pid;
        }
    }
    ASSERT_FALSE(sleeperPid.empty());

    auto signaller = Command::create(Tool::signalSender);
    signaller->setArguments({"-15", sleeperPid});
    Recorder sent;
    sent.attach(*signaller);
    signaller->run(true);
    EXPECT_THAT(sent.events(), ElementsAre("end 0"));
    // 15 is the signal just sent; a sleep that had run its course would report 0.
    EXPECT_EQ(sleeper.awaitEnd().back(), "end 15");
}

}  // namespace
