#pragma once

#include "parlon/AccessCompletion.h"
#include "parlon/EmptyResponse.h"
#include "parlon/RequestsCancellable.h"

namespace parlon {

// Whether the API answers, without a token.
class APIAvailability : public virtual RequestsCancellable {
public:
    ~APIAvailability() override = default;

    virtual RequestId checkAvailability(AccessCompletion<EmptyResponse> completion) = 0;
};

}  // namespace parlon
