#pragma once

#include "bedrune/Observable.h"
#include "bedrune/ReachabilityServiceObserver.h"
#include "bedrune/ReachabilityStatusReporter.h"

namespace bedrune {

// A reachability reporter whose observers are ReachabilityServiceObserver objects.
class ReachabilityServiceReportable : public Observable<ReachabilityServiceObserver>,
                                      public ReachabilityStatusReporter {};

}  // namespace bedrune
