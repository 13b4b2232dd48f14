#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>
#include <QVariantMap>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bedrune/Logger.h"
#include "tavrin/DisplayCheck.h"
#include "testbed/ChildProcess.h"
#include "testbed/Files.h"
#include "testbed/PrivateBus.h"
#include "testbed/RunProgram.h"
#include "testbed/ScopedEnv.h"
#include "testbed/ScopedHome.h"
#include "testbed/VirtualDisplay.h"
#include "testbed_desktop/WaitForUi.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

const QString kProgramName = QStringLiteral("com.tavrin.macos.direct");

// The real client program as a child, offscreen, on a private bus, in a private home, with no
// backend it could reach.
class ClientProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto bus = testbed::PrivateBus::start(home_.root(), testbed::PrivateBus::Type::session);
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), connectionName_));
        ASSERT_TRUE(connection_->isConnected());
    }
    void TearDown() override {
        testbed_desktop::drainUi();
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    testbed::ChildProcess startClient(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> command{TAVRIN_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto child = testbed::ChildProcess::spawn(
            {.arguments = command,
             .environment = testbed::environmentWith(
                 {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "QT_QPA_PLATFORM=offscreen", "DISPLAY="})});
        EXPECT_TRUE(child) << child.error();
        return std::move(*child);
    }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& member, const QVariantList& arguments,
                      std::chrono::milliseconds bound = 5s) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        return connection_->call(message, QDBus::Block, static_cast<int>(bound.count()));
    }

    bool programOwnsItsName() {
        const auto reply =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {kProgramName});
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    std::optional<int> ended(testbed::ChildProcess& child, std::chrono::milliseconds bound) {
        if (!testbed_desktop::waitForUi([&] { return child.hasExited(); }, bound)) {
            child.stop();
            return std::nullopt;
        }
        return child.wait();
    }

    bool crashRecordsLeft() const {
        const auto crashes = home_.dataHome() / "tavrin" / "crashes";
        return std::filesystem::exists(crashes) && !std::filesystem::is_empty(crashes);
    }

    testbed::ScopedHome home_;
    std::unique_ptr<testbed::PrivateBus> bus_;
    const QString connectionName_ = QUuid::createUuid().toString();
    std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(ClientProgramTest, TheProgramComesUpAnswersALaterStartAndEndsCleanlyOnAQuitSignal) {
    auto client = startClient();
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return programOwnsItsName() || client.hasExited(); }, 60s));
    ASSERT_FALSE(client.hasExited()) << "the program ended before it came up";

    // The running program serves the desktop's reopen request. It takes its name before it builds
    // its window and engine, and answers once its loop runs: on a loaded machine that is seconds
    // later, so the reply itself is what is waited for.
    const auto activated =
        call(kProgramName, QStringLiteral("/com/tavrin/macos/direct"), QStringLiteral("org.freedesktop.Application"),
             QStringLiteral("Activate"), {QVariantMap()}, 45s);
    EXPECT_EQ(activated.type(), QDBusMessage::ReplyMessage) << activated.errorMessage().toStdString();

    // A second start hands its request over and ends without building a second client.
    auto later = startClient();
    EXPECT_EQ(ended(later, 30s), 0);
    EXPECT_FALSE(client.hasExited());

    // Not connected: the quit does not wait for a disconnection.
    ::kill(client.pid(), SIGTERM);
    EXPECT_EQ(ended(client, 30s), 0);
    EXPECT_FALSE(crashRecordsLeft());
}

// The lines of the program's log (the private home's).
std::vector<std::string> logLines() {
    bedrune::Logger::resetForTesting();
    std::vector<std::string> lines;
    const auto file = bedrune::Logger::shared()->filePath();
    if (!file) return lines;
    std::ifstream log(*file);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

// URLs and files from anyone who can start the program: the first start is handed them, then a
// later one. The log keeps no token and no line it did not write itself.
TEST_F(ClientProgramTest, HostileURLsAndFileNamesLeaveNoTokenAndNoForgedLineInTheLog) {
    const std::string forged = "FORGED line";
    const std::vector<std::string> hostile{
        "TAVRIN://open?token=SECRET1",
        "Tavrin://jo:SECRET2@host/path",
        "tavrin://open#SECRET3",
        "tAvRiN:open\n" + forged,
        "tavrin://open%0A" + forged + "%00",
        "tavrin://" + std::string(100'000, 'l') + "?token=SECRET4",
        "tavrin:\x1b[2K\r" + forged,
        "/tmp/evil\n" + forged + ".morvik",
        "file:///tmp/evil%0A" + forged + ".morvik",
        "file:///tmp/evil%00.morvik",
        "file://SECRET5@elsewhere/evil.morvik",
    };
    constexpr std::size_t kSchemeURLs = 7;
    auto client = startClient(hostile);
    ASSERT_TRUE(testbed_desktop::waitForUi([&] { return programOwnsItsName() || client.hasExited(); }, 60s));
    ASSERT_FALSE(client.hasExited()) << "the program ended before it came up";
    auto later = startClient(hostile);
    EXPECT_EQ(ended(later, 30s), 0);

    const auto received = [] {
        std::size_t count = 0;
        for (const auto& line : logLines()) count += line.find("Received Apple Event URL: ") != std::string::npos;
        return count;
    };
    EXPECT_TRUE(testbed_desktop::waitForUi([&] { return received() == 2 * kSchemeURLs; }, 30s)) << received();
    ::kill(client.pid(), SIGTERM);
    EXPECT_EQ(ended(client, 15s), 0);

    const std::regex written(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000 .*)");
    std::size_t quoting = 0;
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line.substr(0, 300);
        if (line.find("FORGED") == std::string::npos) continue;
        ++quoting;
        // The hostile text stays inside a line the log wrote, and short.
        EXPECT_TRUE(std::regex_match(line, written)) << line.substr(0, 300);
        EXPECT_LT(line.size(), 1024u) << line.substr(0, 300);
    }
    EXPECT_GT(quoting, 0u);
}

// Asked from a terminal or a script, with no display at all.
TEST(ClientCommandLineTest, HelpAndVersionAnswerWithoutADisplay) {
    const struct {
        const char* option;
        const char* text;
    } cases[] = {{"--help", "Usage: tavrin [URL | FILE]..."}, {"-h", "--version"}, {"--version", "tavrin "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const auto answered = testbed::runProgram(
            {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", TAVRIN_PROGRAM, c.option});
        ASSERT_TRUE(answered) << answered.error();
        EXPECT_EQ(answered->exitStatus, 0) << answered->output;
        EXPECT_NE(answered->output.find(c.text), std::string::npos) << answered->output;
    }
}

// An X display number nothing answers on: neither its socket file nor its abstract socket
// exists. Counted from far above the numbers X servers take (the lowest free one).
std::string unusedDisplay() {
    const std::string sockets = testbed::readFile("/proc/net/unix").value_or("");
    for (int number = 4000;; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (!std::filesystem::exists(socket) && sockets.find("@" + socket + "\n") == std::string::npos)
            return ":" + std::to_string(number);
    }
}

// Started where no display can be opened, the program says what is missing in one line naming
// each display Qt would have tried, and ends: no abort, no crash record.
TEST(ClientCommandLineTest, WithoutADisplayOneLineSaysWhatIsMissingAndNothingCrashes) {
    const testbed::ScopedHome home;
    const std::string display = unusedDisplay();
    const std::string wayland = (home.runtimeDir() / "wayland-missing").string();
    const struct {
        std::vector<std::string> environment;  // `env` arguments
        std::string missing;
    } cases[] = {
        {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "DISPLAY="}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"-u", "DISPLAY", "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"}, "DISPLAY is not set"},
        {{"-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "DISPLAY=" + display},
         "the X display " + display + " cannot be opened"},
        // Qt tries Wayland first, then X11.
        {{"-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY=wayland-missing"},
         "the Wayland display " + wayland + " cannot be opened, and DISPLAY is not set"},
        {{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-missing", "DISPLAY=" + display},
         "the Wayland display " + wayland + " cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        std::vector<std::string> command{"env", "-u", "XDG_SESSION_TYPE", "-u", "WAYLAND_SOCKET"};
        command.insert(command.end(), c.environment.begin(), c.environment.end());
        command.push_back(TAVRIN_PROGRAM);
        const auto started = testbed::runProgram(command);
        ASSERT_TRUE(started) << started.error();
        EXPECT_EQ(started->exitStatus, 1) << started->output;
        EXPECT_EQ(started->output, "tavrin: no display to open the window on: " + c.missing + "\n");
        const auto crashes = home.dataHome() / "tavrin" / "crashes";
        EXPECT_TRUE(!std::filesystem::exists(crashes) || std::filesystem::is_empty(crashes));
    }
}

// A listening Unix-domain socket for as long as it lives; its file stays after it.
class UnixListener {
public:
    explicit UnixListener(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.native().copy(address.sun_path, sizeof address.sun_path - 1);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 4) == 0;
    }
    ~UnixListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    UnixListener(const UnixListener&) = delete;
    UnixListener& operator=(const UnixListener&) = delete;

    bool listening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

// A display that opens is taken, whichever of the displays Qt tries it is; one that does not is
// named. Asked in this process: the check opens the displays, and the next case opens them again.
TEST(DisplayCheckTest, ADisplayThatOpensIsTakenInQtsOrder) {
    testbed::ScopedHome home;
    auto x11 = testbed::startVirtualDisplay({});
    ASSERT_TRUE(x11) << x11.error();
    const std::string unused = unusedDisplay();
    // A compositor's socket that accepts, and one whose compositor is gone.
    const auto listening = home.runtimeDir() / "wayland-listening";
    const auto gone = home.runtimeDir() / "wayland-gone";
    const UnixListener compositor(listening);
    ASSERT_TRUE(compositor.listening());
    ASSERT_TRUE(UnixListener(gone).listening());
    const struct {
        const char* name;
        std::vector<testbed::ScopedEnv::Change> environment;
        std::vector<std::string> arguments;
        std::optional<std::string> missing;
    } cases[] = {
        {"an X display that opens", {{"DISPLAY", x11->name}}, {}, std::nullopt},
        {"the display argument before DISPLAY", {{"DISPLAY", unused}}, {"-display", x11->name}, std::nullopt},
        {"a compositor that answers", {{"WAYLAND_DISPLAY", "wayland-listening"}}, {}, std::nullopt},
        {"a compositor named by its path", {{"WAYLAND_DISPLAY", listening.string()}, {"QT_QPA_PLATFORM", "wayland"}},
         {}, std::nullopt},
        {"X11 after a Wayland display that does not open", {{"WAYLAND_DISPLAY", "wayland-gone"}, {"DISPLAY", x11->name}},
         {}, std::nullopt},
        {"a platform that needs no display", {{"DISPLAY", unused}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, std::nullopt},
        {"the platform argument before QT_QPA_PLATFORM", {{"DISPLAY", unused}, {"QT_QPA_PLATFORM", "offscreen"}},
         {"-platform", "xcb"}, "the X display " + unused + " cannot be opened"},
        {"a compositor that is gone", {{"WAYLAND_DISPLAY", "wayland-gone"}, {"QT_QPA_PLATFORM", "wayland"}}, {},
         "the Wayland display " + gone.string() + " cannot be opened"},
        {"a Wayland session's display without a runtime folder",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", std::nullopt}, {"DISPLAY", unused}}, {},
         "XDG_RUNTIME_DIR is not set for the Wayland display wayland-0, and the X display " + unused +
             " cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScopedEnv environment{{"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
                                       {"WAYLAND_SOCKET", std::nullopt},  {"XDG_SESSION_TYPE", std::nullopt},
                                       {"QT_QPA_PLATFORM", std::nullopt}};
        for (const auto& [name, value] : c.environment) {
            if (value) {
                environment.set(name, *value);
            } else {
                environment.unset(name);
            }
        }
        std::vector<std::string> arguments{"tavrin"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        const auto missing = checkDisplay(static_cast<int>(argv.size()), argv.data()).missing;
        EXPECT_EQ(missing, c.missing ? std::optional("no display to open the window on: " + *c.missing) : std::nullopt);
    }
}

}  // namespace
}  // namespace tavrin
