#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error/Error.h"
#include "platform/systemvpn/service/ViciCodec.h"

namespace platform::systemvpn {

// One connection to charon's control socket, used from one thread at a time (charon answers one
// command per connection at once; events may come between). Reads and writes block; each read
// is bounded by the session's read bound when one is given. `shutdown` may be called from any
// thread and wakes a blocked read, which then fails.
class ViciSession {
public:
    using EventHandler = std::function<void(const ViciPacket& event)>;

    static std::expected<std::unique_ptr<ViciSession>, Error> connect(
        const std::filesystem::path& socket, std::optional<std::chrono::milliseconds> readBound);

    ~ViciSession();
    ViciSession(const ViciSession&) = delete;
    ViciSession& operator=(const ViciSession&) = delete;

    // Sends the command and reads up to its answer; events read meanwhile go to `onEvent`.
    std::expected<ViciMessage, Error> command(const std::string& name, const ViciMessage& message,
                                              const EventHandler& onEvent = {});
    // Registers for an event by name.
    std::expected<void, Error> subscribe(const std::string& event);
    // The next packet.
    std::expected<ViciPacket, Error> read();

    void shutdown();

private:
    explicit ViciSession(int socket) : socket_(socket) {}

    std::expected<void, Error> send(const ViciPacket& packet);
    std::expected<void, Error> readExactly(std::uint8_t* bytes, std::size_t count);

    int socket_;
};

}  // namespace platform::systemvpn
