#include <gtest/gtest.h>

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
#include "testbed/ChildProcess.h"
#include "testbed/PrivateBus.h"
#include "testbed/RunProgram.h"
#include "testbed/ScopedHome.h"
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

// Started where no window system can be reached, the program says what is missing in one line
// and ends: no abort, no crash record.
TEST(ClientCommandLineTest, WithoutADisplayOneLineSaysWhatIsMissingAndNothingCrashes) {
    const testbed::ScopedHome home;
    const struct {
        std::vector<std::string> environment;  // `env` arguments
        std::string missing;
    } cases[] = {
        {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "DISPLAY="}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"-u", "DISPLAY", "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"}, "DISPLAY is not set"},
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

}  // namespace
}  // namespace tavrin
