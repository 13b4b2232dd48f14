#pragma once

#include "parlon/EventsPublisher.h"
#include "parlon/LocationAccess.h"
#include "parlon/ServerAccess.h"
#include "parlon/SubscriptionAccess.h"

namespace parlon {

// What the server-configuration provider sees of the backend client: the events monitor,
// locations, servers and the account's data.
class ProviderAccess : public EventsPublisher,
                       public LocationAccess,
                       public ServerAccess,
                       public SubscriptionAccess {
public:
    ~ProviderAccess() override = default;
};

}  // namespace parlon
