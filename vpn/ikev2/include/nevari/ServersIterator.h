#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "partola/VPNServerInfo.h"

namespace nevari {

// Hands out a server's addresses one after another; after the last one it hands out nothing once
// and starts over. Not thread-safe: its owner guards it.
class ServersIterator : public bedrune::Loggable<ServersIterator> {
public:
    static constexpr std::string_view kTypeName = "ServersIterator";

    explicit ServersIterator(std::optional<std::vector<std::string>> servers);

    std::optional<std::string> next();

    // The addresses to try for a server: its addresses, then its endpoint; duplicates stay.
    static std::vector<std::string> addresses(const partola::VPNServerInfo& server);

private:
    std::optional<std::string> current_;
    std::optional<std::vector<std::string>> servers_;
};

}  // namespace nevari
