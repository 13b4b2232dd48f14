// A caller of the helper for tests that need another user or program: sends one call and prints
// what came back, "reply <value>", "error <message>", or "closed" when the helper closed the
// connection without a frame.
//   helpertool_probe <socket> <selector> <arguments as a JSON array>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/json/Json.h"
#include "platform/xpc/XPCFrame.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: helpertool_probe <socket> <selector> <arguments>\n";
        return 2;
    }
    const auto arguments = platform::json::parse(std::string(argv[3]));
    if (!arguments || !arguments->is_array()) return 2;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::cout << "unreachable\n";
        return 1;
    }
    const auto frame = platform::encodeFrame(platform::XPCMessage::call(1, argv[2], nlohmann::ordered_json(*arguments)));
    if (!frame) return 2;
    if (::send(fd, frame->data(), frame->size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame->size())) {
        std::cout << "closed\n";
        return 0;
    }
    platform::XPCFrameReader reader;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            std::cout << "closed\n";
            return 0;
        }
        reader.feed(std::span(buffer, static_cast<std::size_t>(got)));
        for (;;) {
            auto message = reader.next();
            if (!message) {
                std::cout << "garbled\n";
                return 1;
            }
            if (!*message) break;
            if ((*message)->kind == platform::XPCMessage::Kind::reply) {
                std::cout << "reply " << (*message)->value.dump() << "\n";
                return 0;
            }
            if ((*message)->kind == platform::XPCMessage::Kind::error) {
                std::cout << "error " << (*message)->message << "\n";
                return 0;
            }
            // Callbacks before the answer are skipped.
        }
    }
}
