#pragma once

#include "parlon/AccessCompletion.h"
#include "parlon/RequestsCancellable.h"
#include "parlon/UpdateInfo.h"

namespace parlon {

// Where the program's updates are. Passes the access-token gate, though the route sends no token.
class UpdateAccess : public virtual RequestsCancellable {
public:
    ~UpdateAccess() override = default;

    virtual RequestId obtainUpdateLinks(AccessCompletion<UpdateInfo> completion) = 0;
};

}  // namespace parlon
