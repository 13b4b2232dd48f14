// One input through every decoder a peer's bytes reach: the frame reader, the message decoder,
// the argument checks and the payload decoder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "helper/protocol/Selectors.h"
#include "helper/protocol/WireguardPayload.h"
#include "platform/xpc/XPCFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::XPCFrameReader reader;
    // Two pieces, so that a frame split across reads is exercised too.
    const std::size_t half = size / 2;
    reader.feed(std::span(data, half));
    for (int pass = 0; pass < 2; ++pass) {
        for (;;) {
            auto message = reader.next();
            if (!message || !*message) break;
            const auto* selector = helper::protocol::findCommand((*message)->selector);
            if (selector == nullptr || !helper::protocol::checkArguments(*selector, (*message)->arguments)) continue;
            for (const auto& argument : (*message)->arguments) {
                if (argument.is_object()) (void)helper::protocol::decodeConfiguration(argument);
            }
        }
        if (pass == 0) reader.feed(std::span(data + half, size - half));
    }
    (void)reader.finish();
    return 0;
}
