/*
 * Builds a signed-in engine on top of a BedAccount and tears it down again. The account comes
 * first because its surroundings are what the container is created from, and the sign-in then runs
 * through that container. Any step that fails returns its reason as text and no BedEngine. The
 * accessors and the protocol choice all go through the one container held in Parts.
 */
#include "BedEngine.h"

#include <chrono>
#include <utility>

#include "BedAccount.h"
#include "UnrecordedErrors.h"
#include "helper/HelperCommunicator.h"
#include "settora/Settora.h"
#include "tavrin/ConnectionCommunicatior.h"
#include "tavrin/EngineContainer.h"
#include "testbed/NetworkBed.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

using testbed::NetworkBed;
using namespace std::chrono_literals;

struct BedEngine::Parts {
    // Declared before the container so that it is destroyed after it, also when sign-in fails and
    // Parts goes without ~BedEngine having run.
    std::unique_ptr<BedAccount> account;
    std::shared_ptr<tavrin::EngineContainer> container;
};

std::expected<std::unique_ptr<BedEngine>, std::string> BedEngine::start(
    const NetworkBed& bed, const std::filesystem::path& helperSocket) {
    auto account = BedAccount::start(bed, helperSocket);
    if (!account) return std::unexpected(account.error());
    auto parts = std::make_unique<Parts>();
    parts->account = std::move(*account);
    auto made = tavrin::EngineContainer::create(
        {.userAgent = "bench",
         .exceptionTracker = std::make_shared<tavrin_bench::UnrecordedErrors>(),
         .eventsTracker = nullptr},
        parts->account->surroundings());
    if (!made) return std::unexpected("no engine: " + made.error().description());
    parts->container = *made;
    if (const auto failure = parts->account->signIn(*parts->container)) return std::unexpected(*failure);
    return std::unique_ptr<BedEngine>(new BedEngine(std::move(parts)));
}

BedEngine::BedEngine(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

BedEngine::~BedEngine() {
    if (!parts_->container) return;
    if (const auto communicator = parts_->container->connectionCommunicator()) {
        // Shared with the callback, which may still run after the wait below has given up at 20 s;
        // teardown goes on either way.
        const auto stopped = std::make_shared<testbed::Recorder<bool>>();
        communicator->disconnect([stopped] { stopped->record(true); });
        testbed::waitFor([&] { return stopped->count() > 0; }, 20s);
    }
    parts_->container->invalidate();
    parts_->container.reset();
}

void BedEngine::chooseProtocol(tessary::ConnectionProtocol protocol) {
    // The setting holds the protocol's raw value as a string, not the enum.
    parts_->container->settora()->update([protocol](settora::Settora& settings) {
        settings.setConnectionProtocolString(std::string(tessary::rawValue(protocol)));
    });
}

std::shared_ptr<tavrin::ConnectionCommunicatior> BedEngine::communicator() const {
    return parts_->container->connectionCommunicator();
}

std::shared_ptr<helper::HelperCommunicator> BedEngine::helperClient() const {
    return parts_->container->helperCommunicator();
}
