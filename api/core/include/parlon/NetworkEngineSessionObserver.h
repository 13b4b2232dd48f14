#pragma once

#include "parlon/NetworkEngineObserver.h"
#include "parlon/NetworkEngineTypes.h"

namespace parlon {

class NetworkEngine;

// Hears the session's state from the network engine, synchronously on the thread that changed it.
class NetworkEngineSessionObserver : public NetworkEngineObserver {
public:
    ~NetworkEngineSessionObserver() override = default;

    virtual void networkEngine(NetworkEngine& engine, NetworkEngineTypes::SessionInvalidReason reason) = 0;
    virtual void networkEngineDidValidateSession(NetworkEngine& engine) = 0;
    // A rotation of the authorization domains began: the session is pending until it ends.
    virtual void networkEngineDidStartDomainRotation(NetworkEngine& engine) = 0;
};

}  // namespace parlon
