#pragma once

#include "tavrin/ConnectionEvent.h"

namespace tavrin {

// An object that follows the life of every connection of the connection communicator.
class ConnectionCommunicatorPart {
public:
    virtual ~ConnectionCommunicatorPart() = default;

    // The part's current setting needs the privileged helper.
    virtual bool isHelperRequired() const = 0;
    virtual void handle(ConnectionEvent event) = 0;
    // The communicator has been set up.
    virtual void start() = 0;
    // The communicator is being ended.
    virtual void invalidate() = 0;
};

}  // namespace tavrin
