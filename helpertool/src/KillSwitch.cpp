#include "helpertool/KillSwitch.h"

#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace helpertool {

namespace {

const std::string kTableName = "inet " + std::string(kKillSwitchTable);

// Names resolved on threads of their own, so that one slow name costs no more than the bound;
// a thread still resolving when the bound passes finishes into state nobody reads any more.
struct Lookups {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t finished = 0;
    std::vector<std::vector<IPAddress>> answers;
};

std::vector<IPAddress> lookUp(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<IPAddress> addresses;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST] = {};
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        if (auto address = parseIPAddress(text)) addresses.push_back(std::move(*address));
    }
    ::freeaddrinfo(found);
    return addresses;
}

void add(ResolvedEntries& resolved, const IPAddress& address) {
    auto& list = address.family == AF_INET ? resolved.allowed4 : resolved.allowed6;
    if (std::find(list.begin(), list.end(), address.text) == list.end()) list.push_back(address.text);
}

}  // namespace

ResolvedEntries resolveEntries(const std::vector<std::string>& entries, HelperEvents& events,
                               std::chrono::milliseconds bound) {
    ResolvedEntries resolved;
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        if (const auto address = parseIPAddress(entry)) {
            add(resolved, *address);
        } else if (isHostName(entry)) {
            names.push_back(entry);
        } else {
            // The entry itself is not repeated: it may hold anything.
            events.generalLog("Kill switch: skipped an entry that is neither an address nor a host name");
        }
    }
    if (names.empty()) return resolved;

    auto lookups = std::make_shared<Lookups>();
    lookups->answers.resize(names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        std::thread([lookups, index, name = names[index]] {
            auto addresses = lookUp(name);
            std::lock_guard lock(lookups->mutex);
            lookups->answers[index] = std::move(addresses);
            ++lookups->finished;
            lookups->done.notify_all();
        }).detach();
    }
    std::unique_lock lock(lookups->mutex);
    lookups->done.wait_for(lock, bound, [&] { return lookups->finished == names.size(); });
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (lookups->answers[index].empty()) {
            events.generalLog("Kill switch: skipped " + names[index] + ", which did not resolve");
            continue;
        }
        for (const auto& address : lookups->answers[index]) add(resolved, address);
    }
    return resolved;
}

bool KillSwitch::enable(const KillSwitchPolicy& policy) {
    const auto loaded = tools_.run("nft", {"-f", "-"}, killSwitchScript(policy));
    if (!loaded || !loaded->succeeded()) {
        std::string reason = loaded ? (loaded->errorLines.empty() ? "nft failed" : loaded->errorLines.front()) : loaded.error();
        events_.generalLog("Kill switch: the table was not loaded: " + reason);
        return false;
    }
    return isEnabled();
}

bool KillSwitch::disable() {
    if (!isEnabled()) return true;
    if (!tools_.succeeds("nft", {"delete", "table", "inet", std::string(kKillSwitchTable)})) return false;
    return !isEnabled();
}

bool KillSwitch::isEnabled() const {
    const auto listed = tools_.run("nft", {"list", "tables"});
    if (!listed || !listed->succeeded()) return false;
    const std::string wanted = "table " + kTableName;
    return std::find(listed->outputLines.begin(), listed->outputLines.end(), wanted) != listed->outputLines.end();
}

}  // namespace helpertool
