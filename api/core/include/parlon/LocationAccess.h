/*
 * Asynchronous calls for location data: each takes a completion for its answer and returns a
 * RequestId that names the request. The base is inherited virtually, so a class joining this
 * interface with others that do the same holds one RequestsCancellable, not several.
 */
#pragma once

#include <memory>
#include <vector>

#include "parlon/AccessCompletion.h"
#include "parlon/Location.h"
#include "parlon/LocationAddress.h"
#include "parlon/LocationResponse.h"
#include "parlon/LocationTimestamp.h"
#include "parlon/Region.h"
#include "parlon/RequestsCancellable.h"

namespace parlon {

// The location lists and the optimal location, signed with the access token.
class LocationAccess : public virtual RequestsCancellable {
public:
    ~LocationAccess() override = default;

    virtual RequestId fetchLocations(AccessCompletion<std::vector<Location>> completion) = 0;
    // The answer is shared and const, so holders read one object and cannot change it through this
    // pointer.
    virtual RequestId fetchLocationsCategories(
        AccessCompletion<std::shared_ptr<const LocationResponse>> completion) = 0;
    virtual RequestId locationsLastChange(AccessCompletion<LocationTimestamp> completion) = 0;
    virtual RequestId fetchLocationsAddress(AccessCompletion<std::vector<LocationAddress>> completion) = 0;
    virtual RequestId fetchOptimalLocation(AccessCompletion<Region> completion) = 0;
};

}  // namespace parlon
