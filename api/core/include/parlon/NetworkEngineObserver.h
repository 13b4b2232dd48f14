#pragma once

namespace parlon {

// What the network engine's observer list holds; observers of a kind the engine tells something
// to refine it.
class NetworkEngineObserver {
public:
    virtual ~NetworkEngineObserver() = default;
};

}  // namespace parlon
