#include "helpertool/HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace helpertool {

namespace {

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

}  // namespace

std::vector<std::vector<IPAddress>> lookUpHostNames(const std::vector<std::string>& names,
                                                    std::chrono::milliseconds bound) {
    if (names.empty()) return {};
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
    return lookups->answers;
}

}  // namespace helpertool
