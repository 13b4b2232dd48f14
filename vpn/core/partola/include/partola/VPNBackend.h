#pragma once

#include "partola/VPNActivity.h"
#include "partola/VPNConnectable.h"
#include "partola/VPNCustomizable.h"
#include "tessary/VPNStatusObservable.h"

namespace partola {

// What the connection core runs: one object that is a tunnel, reports its activity and status,
// and takes preferences. The parts are virtual bases, so that a back-end that also takes the
// system-VPN-manager defaults (which share some of them) is still one of each.
//
// The core calls start() and stop() for the user's requests; a back-end that brings its tunnel
// back by itself does so only while the user still wants it (the rule in WantedTunnel.h).
class VPNBackend : public virtual VPNConnectable,
                   public virtual VPNActivity,
                   public virtual VPNCustomizable,
                   public virtual tessary::VPNStatusObservable {};

}  // namespace partola
