#pragma once

#include "parlon/AccessCompletion.h"
#include "parlon/AccountAuthenticationToken.h"
#include "parlon/RequestsCancellable.h"

namespace parlon {

// A token that signs the user in to the account pages.
class AccountAuthenticationAccess : public virtual RequestsCancellable {
public:
    ~AccountAuthenticationAccess() override = default;

    virtual RequestId accountAuthenticationToken(AccessCompletion<AccountAuthenticationToken> completion) = 0;
};

}  // namespace parlon
