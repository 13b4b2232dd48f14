#pragma once

#include "parlon/AccessCompletion.h"
#include "parlon/RequestsCancellable.h"
#include "parlon/User.h"

namespace parlon {

// Reloads the signed-in user; the answer's fresh tokens are stored before the completion runs.
class UserRefresh : public virtual RequestsCancellable {
public:
    ~UserRefresh() override = default;

    virtual RequestId me(AccessCompletion<User> completion) = 0;
};

}  // namespace parlon
