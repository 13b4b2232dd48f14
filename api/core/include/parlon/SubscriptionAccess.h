#pragma once

#include "parlon/AccessCompletion.h"
#include "parlon/Account.h"
#include "parlon/AppVersion.h"
#include "parlon/Credential.h"
#include "parlon/DefaultValues.h"
#include "parlon/RequestsCancellable.h"

namespace parlon {

// The account's data: defaults, account, version and VPN credential, signed with the access token.
class SubscriptionAccess : public virtual RequestsCancellable {
public:
    ~SubscriptionAccess() override = default;

    virtual RequestId defaults(AccessCompletion<DefaultValues> completion) = 0;
    virtual RequestId account(AccessCompletion<Account> completion) = 0;
    virtual RequestId version(AccessCompletion<AppVersion> completion) = 0;
    virtual RequestId credential(AccessCompletion<Credential> completion) = 0;
};

}  // namespace parlon
