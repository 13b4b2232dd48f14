#pragma once

#include <memory>
#include <utility>

#include "conduxa/VPNManagerProviding.h"

namespace conduxa::testing {

// The main application's back-ends with one real back-end for one protocol, for tests and
// benchmarks that run the connection core over a real tunnel.
class SingleBackendProvider : public VPNManagerProviding {
public:
    SingleBackendProvider(partola::VPNProtocol protocol, std::shared_ptr<partola::VPNBackend> backend)
        : protocol_(protocol), backend_(std::move(backend)) {}

    std::shared_ptr<partola::VPNBackend> manager(partola::VPNProtocol protocol) override {
        return protocol == protocol_ ? backend_ : nullptr;
    }
    void stopManagers(partola::VPNProtocol) override {}

private:
    partola::VPNProtocol protocol_;
    std::shared_ptr<partola::VPNBackend> backend_;
};

}  // namespace conduxa::testing
