#pragma once

#include "parlon/RequestsCancellable.h"

namespace parlon {

// Tells the backend the device is in use. Sent even while requests are postponed; nobody hears
// the answer.
class AliveConfirming : public virtual RequestsCancellable {
public:
    ~AliveConfirming() override = default;

    virtual void alive() = 0;
};

}  // namespace parlon
