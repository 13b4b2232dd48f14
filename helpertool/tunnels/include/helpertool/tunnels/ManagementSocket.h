#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace helpertool::tunnels {

// A connection to OpenVPN's management socket (a unix socket in the helper's private folder).
// Lines arrive on a reader thread of its own, without their "\r\n"; `closed` runs once when
// OpenVPN closes its end. Handlers may send but must not drop the connection.
class ManagementSocket {
public:
    struct Handlers {
        std::function<void(std::string_view line)> line;
        std::function<void()> closed;
    };

    // Connects within the bound, trying again while the socket is not there yet and `keepTrying`
    // answers true (OpenVPN makes it a moment after it starts).
    static std::expected<std::unique_ptr<ManagementSocket>, std::string> connect(
        const std::filesystem::path& path, std::chrono::milliseconds timeout,
        const std::function<bool()>& keepTrying, Handlers handlers);

    ~ManagementSocket();
    ManagementSocket(const ManagementSocket&) = delete;
    ManagementSocket& operator=(const ManagementSocket&) = delete;

    // Sends one command line; the buffer that held it is wiped (answers carry the password).
    bool send(std::string line);

private:
    ManagementSocket(int descriptor, int wake, Handlers handlers);
    void readLoop();

    const int descriptor_;
    const int wake_;  // an eventfd that ends the reader
    Handlers handlers_;
    std::mutex writing_;
    std::thread reader_;
};

}  // namespace helpertool::tunnels
