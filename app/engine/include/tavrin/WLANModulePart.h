#pragma once

#include <memory>

#include "tavrin/ConnectionCommunicatorPart.h"

namespace skyvet {
class WLANModule;
}

namespace tavrin {

// The Wi-Fi module as a connection part: it never needs the helper and ignores every event; it
// starts and ends with the communicator.
class WLANModulePart : public ConnectionCommunicatorPart {
public:
    explicit WLANModulePart(std::shared_ptr<skyvet::WLANModule> module);

    bool isHelperRequired() const override { return false; }
    void handle(ConnectionEvent) override {}
    void start() override;
    void invalidate() override;

    const std::shared_ptr<skyvet::WLANModule>& module() const { return module_; }

private:
    const std::shared_ptr<skyvet::WLANModule> module_;
};

}  // namespace tavrin
