#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tavrin/EngineContainer.h"

namespace testbed {
class NetworkBed;
}

// The account the program's engine signs in to over the network test bed: a home, keyring and
// main bundle of its own, the fake backend whose server lists name the bed's servers for every
// region, the session server that starts the bed's WireGuard sessions, and the device's WireGuard
// key the bed's peer knows. One per process.
class BedAccount {
public:
    static std::expected<std::unique_ptr<BedAccount>, std::string> start(
        const testbed::NetworkBed& bed, const std::filesystem::path& helperSocket);
    // Ends the keyring.
    ~BedAccount();

    // What the program is built with, but for the bed's backend, the helper program at the
    // socket, the keys and no Wi-Fi or interface events.
    tavrin::EngineSurroundings surroundings() const;
    // Signs the test account in through the engine and loads the user's modules, until the
    // server lists were asked for; the failure otherwise.
    std::optional<std::string> signIn(tavrin::EngineContainer& container) const;

private:
    struct Parts;
    explicit BedAccount(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};
