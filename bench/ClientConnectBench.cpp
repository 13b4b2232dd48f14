// client_connect: the real client's connect button on the network test bed, over WireGuard and
// over OpenVPN (UDP), against the same connect by hand. Run as root:
//   build-bench/bin/client_connect [--runs N]   (N rounds per protocol, 10 by default)
//
// The program's composition root runs in this process, in the bed's client namespace, offscreen,
// signed in through its window on the fake backend (whose server lists name the bed's peers for
// every region) and talking to the helper program in that namespace. WireGuard first; then
// OpenVPN (UDP), chosen in the status icon's menu as a person chooses it. Each round, in
// alternating order:
//   button    a click on the main screen's connect button until the button shows connected
//             (the connection communicator heard the helper's tunnel up: after wireguard-go's
//             first handshake, or openvpn's "Initialization Sequence Completed"); then a second
//             click and the button back to off, untimed
//   by hand   bench/wireguard_connect_bare.sh until wireguard-go logs the first handshake, or
//             bench/openvpn_connect_bare.sh until openvpn says "Initialization Sequence Completed",
//             each started once in the client's namespace, as the helper program is
// For each protocol it prints both medians and 90th percentiles and the ratio of the button's
// median to the one by hand.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "BareRounds.h"
#include "BedAccount.h"
#include "TunnelClient.h"
#include "facetta/ApplicationScreenWidget.h"
#include "facetta/ConnectionProtocolName.h"
#include "facetta/DrawerWidget.h"
#include "facetta/VPNButton.h"
#include "tavrin/Client.h"
#include "tavrin/ProgramStart.h"
#include "testbed/ClientWindow.h"
#include "testbed/NetworkBed.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using Clock = std::chrono::steady_clock;
using testbed::NetworkBed;
using namespace std::chrono_literals;

constexpr auto kTunnelBound = 40s;
// The helper's OpenVPN device: the bed's helper.conf names none.
constexpr const char* kOpenVPNInterface = "tavtun0";

// Enters the network namespace at `path` on the calling thread; threads and children made by it
// afterwards are inside too.
bool enterNetworkNamespace(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool entered = ::setns(descriptor, CLONE_NEWNET) == 0;
    ::close(descriptor);
    return entered;
}

using testbed::shownWidget;

// What the main screen's connect button shows, if a main screen is shown.
std::optional<facetta::ScreenState> buttonShows() {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    if (!screen) return std::nullopt;
    return screen->connectButton().lastState();
}

// A click on the shown main screen's connect button. The screen may be rebuilt between clicks, so
// it is looked up each time.
bool pressConnect() {
    auto* screen = shownWidget<facetta::ApplicationScreenWidget>();
    if (!screen) return false;
    QTest::mouseClick(&screen->connectButton(), Qt::LeftButton);
    return true;
}

// One press until the button shows connected, in milliseconds, the tunnel on `tunnelInterface`;
// then off again.
std::optional<double> buttonRound(const NetworkBed& bed, const std::string& tunnelInterface) {
    const auto start = Clock::now();
    if (!pressConnect() ||
        !testbed_desktop::waitForUi([] { return buttonShows() == facetta::ScreenState::on; }, kTunnelBound)) {
        std::cerr << "the button never showed connected\n";
        return std::nullopt;
    }
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    // The protocol chosen is the one that connected.
    if (!bed.client().ip({"link", "show", "dev", tunnelInterface})) {
        std::cerr << "connected without " << tunnelInterface << "\n";
        return std::nullopt;
    }
    const bool off =
        pressConnect() && testbed_desktop::waitForUi(
                              [&] {
                                  return buttonShows() == facetta::ScreenState::off &&
                                         !bed.client().ip({"link", "show", "dev", tunnelInterface});
                              },
                              kTunnelBound);
    if (!off) {
        std::cerr << "the tunnel did not go\n";
        return std::nullopt;
    }
    return took.count();
}

// Chooses the protocol as a person does in the status icon's menu, which is filled as it opens.
bool chooseInTheStatusMenu(tessary::ConnectionProtocol protocol) {
    const QString title = facetta::name(protocol);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(top);
        if (!menu || menu->parent()) continue;
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->findChildren<QAction*>()) {
            if (action->text() != title || !action->isEnabled()) continue;
            action->trigger();
            return true;
        }
    }
    return false;
}

// One protocol's rounds: the button and by hand, in alternating order.
struct Case {
    tessary::ConnectionProtocol protocol;  // chosen in the status menu before the rounds
    const char* name;
    const char* until;
    std::function<std::optional<double>()> button;
    std::function<std::optional<double>()> byHand;
    std::vector<double> pressed{};
    std::vector<double> byHandTook{};
};

bool runCase(Case& measured, int runs) {
    for (int round = 0; round < runs; ++round) {
        const bool buttonFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool pressing = (turn == 0) == buttonFirst;
            const auto took = pressing ? measured.button() : measured.byHand();
            if (!took) {
                std::cerr << measured.name << ", " << (pressing ? "button" : "by hand") << ": round "
                          << round + 1 << " failed\n";
                return false;
            }
            (pressing ? measured.pressed : measured.byHandTook).push_back(*took);
        }
    }
    return true;
}

void printSide(const char* name, const std::vector<double>& took, double reference) {
    const double median = tavrin_bench::percentile(took, 0.5);
    std::printf("  %-8s median %8.1f  p90 %8.1f  median / by hand %6.2f\n", name, median,
                tavrin_bench::percentile(took, 0.9), median / reference);
}

void printCase(const Case& measured, int runs) {
    std::printf("%s through the client: %d rounds, press until connected (%s; ms)\n", measured.name, runs,
                measured.until);
    const double reference = tavrin_bench::percentile(measured.byHandTook, 0.5);
    printSide("button", measured.pressed, reference);
    printSide("by hand", measured.byHandTook, reference);
}

}  // namespace

int main(int argc, char** argv) {
    const auto counted = tavrin_bench::runsArgument(argc, argv, 10, "client_connect");
    if (!counted) return 2;
    const int runs = *counted;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    auto made = helpertool::tunnels::testing::startBedWithHelper(
        "e41c", {.wireguardServer = true, .openvpnServer = true});
    if (!made) {
        std::cerr << "no bed: " << made.error() << "\n";
        return 1;
    }
    const NetworkBed& bed = *made->bed;
    // The client's loopback serves the fake backend; nothing of the client reaches past the bed.
    if (auto up = bed.client().ip({"link", "set", "lo", "up"});
        !up || !enterNetworkNamespace("/run/netns/" + bed.client().name())) {
        std::cerr << "the client namespace cannot be entered\n";
        return 1;
    }
    auto account = BedAccount::start(bed, made->helper->socket());
    if (!account) {
        std::cerr << "no account: " << account.error() << "\n";
        return 1;
    }
    const auto surroundings = [&] {
        auto made = (*account)->surroundings();
        // Nothing answers there: the address shown stays unknown.
        made.ipResolverEndpoint = "http://" + std::string(NetworkBed::kInternetHost) + ":8080/";
        return made;
    };
    // Started once, in the client's namespace, as the helper program was.
    auto wireguardByHand = tavrin_bench::BareSteps::wireguard(bed, made->bed->newWireguardInterface('b'));
    auto openvpnByHand = tavrin_bench::BareSteps::openvpn(bed);
    if (!wireguardByHand || !openvpnByHand) {
        std::cerr << (wireguardByHand ? openvpnByHand.error() : wireguardByHand.error()) << "\n";
        return 1;
    }
    std::vector<Case> cases{
        {.protocol = tessary::ConnectionProtocol::wg,
         .name = "wireguard",
         .until = "the first handshake",
         .button = [&] { return buttonRound(bed, made->wireguardInterface); },
         .byHand = [&] { return (*wireguardByHand)->round(); }},
        {.protocol = tessary::ConnectionProtocol::udp,
         .name = "openvpn-udp",
         .until = "\"Initialization Sequence Completed\"",
         .button = [&] { return buttonRound(bed, kOpenVPNInterface); },
         .byHand = [&] { return (*openvpnByHand)->round(); }},
    };
    // The program is started with its name only: the rounds are this benchmark's argument.
    const int status = tavrin::startProgram(1, argv, [&](tavrin::PrimaryStart& start) {
        QTimer::singleShot(0, [&] {
            if (testbed::signInThroughTheWindow()) {
                std::cerr << "the main screen never showed; shown:";
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (!top->isVisible()) continue;
                    for (QWidget* child : top->findChildren<QWidget*>()) {
                        const std::string name = typeid(*child).name();
                        if (child->isVisible() && name.find("Widget") != std::string::npos)
                            std::cerr << " " << name;
                    }
                }
                std::cerr << "\n";
                QCoreApplication::exit(1);
                return;
            }
            for (auto& measured : cases) {
                if (!chooseInTheStatusMenu(measured.protocol)) {
                    std::cerr << measured.name << " could not be chosen in the status menu\n";
                    QCoreApplication::exit(1);
                    return;
                }
                if (!runCase(measured, runs)) {
                    QCoreApplication::exit(1);
                    return;
                }
            }
            QCoreApplication::exit(0);
        });
        return tavrin::runClientWith(start, surroundings());
    });
    if (status != 0 || cases.back().pressed.empty()) return 1;
    for (const auto& measured : cases) printCase(measured, runs);
    return 0;
}
