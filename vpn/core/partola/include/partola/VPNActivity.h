#pragma once

#include <functional>
#include <string>

namespace partola {

// What a back-end is doing, and where it reports a failure.
class VPNActivity {
public:
    using FailHandler = std::function<void(const std::string& message)>;

    virtual ~VPNActivity() = default;

    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isDisconnected() const = 0;
    virtual bool isBusy() const = 0;
    // Called by the back-end with a failure text; empty when nobody listens.
    virtual FailHandler onFailHandler() const = 0;
    virtual void setOnFailHandler(FailHandler handler) = 0;
};

}  // namespace partola
