#pragma once

#include <string>

#include "codrel/MessageResponse.h"
#include "parlon/AccessCompletion.h"
#include "parlon/RequestsCancellable.h"

namespace parlon {

// Registers the device's push token with the backend.
class DeviceTokenSetup : public virtual RequestsCancellable {
public:
    ~DeviceTokenSetup() override = default;

    virtual RequestId setupDeviceToken(const std::string& deviceToken,
                                       AccessCompletion<codrel::MessageResponse> completion) = 0;
};

}  // namespace parlon
