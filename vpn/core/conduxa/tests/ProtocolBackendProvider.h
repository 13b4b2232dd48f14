#pragma once

#include <map>
#include <memory>

#include "conduxa/VPNManagerProviding.h"

namespace conduxa::testing {

// The main application's back-ends, as it builds them: one per protocol; a back-end that reaches
// connecting has the others stopped.
class ProtocolBackendProvider : public VPNManagerProviding {
public:
    std::shared_ptr<partola::VPNBackend> manager(partola::VPNProtocol protocol) override {
        const auto found = backends.find(protocol);
        return found == backends.end() ? nullptr : found->second;
    }
    void stopManagers(partola::VPNProtocol except) override {
        for (const auto& [protocol, backend] : backends) {
            if (protocol != except) backend->stop(nullptr);
        }
    }

    std::map<partola::VPNProtocol, std::shared_ptr<partola::VPNBackend>> backends;
};

}  // namespace conduxa::testing
