#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sorvex {

// The five ports the local proxy may listen on, and where the next search for a free one
// begins: the port chosen last, for the module's whole life.
class ProxyPortIterator {
public:
    static constexpr std::array<std::uint16_t, 5> usableLocalPorts{1080, 1180, 1280, 1380, 1480};

    std::size_t currentIndex() const { return currentIndex_.load(); }
    std::uint16_t currentPort() const { return usableLocalPorts[currentIndex()]; }
    // The next index, from the last port back to the first.
    void advance() { currentIndex_.store((currentIndex() + 1) % usableLocalPorts.size()); }

private:
    std::atomic<std::size_t> currentIndex_{0};
};

}  // namespace sorvex
