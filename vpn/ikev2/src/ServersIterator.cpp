#include "nevari/ServersIterator.h"

#include <utility>

#include "platform/describe/Describe.h"

namespace nevari {

ServersIterator::ServersIterator(std::optional<std::vector<std::string>> servers) : servers_(std::move(servers)) {
    log("Obtained: " + platform::describe(servers_));
}

std::optional<std::string> ServersIterator::next() {
    if (!servers_ || servers_->empty()) {
        log("❗️❗️❗️ Please add servers");
        return std::nullopt;
    }
    const auto& servers = *servers_;
    if (!current_) {
        current_ = servers.front();
        return current_;
    }
    // The last equal entry counts, so a list that repeats its first address is used up there.
    std::size_t position = servers.size();
    for (std::size_t i = servers.size(); i-- > 0;) {
        if (servers[i] == *current_) {
            position = i;
            break;
        }
    }
    if (position == servers.size()) {
        current_ = servers.front();
        return current_;
    }
    const auto n = position + 1;
    if (n >= servers.size()) {
        current_ = servers.front();
        return std::nullopt;
    }
    log("🥺🥺🥺 server: " + servers[n] + " at " + std::to_string(n) + " from " + std::to_string(servers.size()));
    current_ = servers[n];
    return current_;
}

std::vector<std::string> ServersIterator::addresses(const partola::VPNServerInfo& server) {
    auto list = server.addresses.value_or(std::vector<std::string>{});
    // A record made in code holds an empty endpoint where it has none.
    if (server.endpoint && !server.endpoint->empty()) list.push_back(*server.endpoint);
    return list;
}

}  // namespace nevari
