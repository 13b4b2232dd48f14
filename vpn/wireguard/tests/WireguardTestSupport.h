#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "ScriptedReachability.h"
#include "bedrune/Reachability.h"
#include "bedrune/ReachabilityReference.h"
#include "bedrune_testing/FakeReachabilityFlagsSource.h"
#include "partola/VPNRecoverDelegate.h"
#include "partola/WantedTunnel.h"
#include "pelorin/PrivateKeyProvidable.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tessary/InterfaceChangeNotifierBase.h"
#include "testbed/Recorder.h"
#include "testbed/WaitFor.h"

namespace grelwin::testing {

// Hands out the keys it was given, in turn (the last one again when they run out).
class FakeKeyProvider : public pelorin::PrivateKeyProvidable {
public:
    explicit FakeKeyProvider(std::vector<pelorin::PrivateKey> keys) : keys_(std::move(keys)) {}

    std::expected<pelorin::PrivateKey, platform::Error> privateKey() override {
        std::lock_guard lock(mutex_);
        const auto index = std::min(next_, keys_.size() - 1);
        ++next_;
        return keys_[index];
    }

private:
    std::mutex mutex_;
    std::vector<pelorin::PrivateKey> keys_;
    std::size_t next_ = 0;
};

inline pelorin::PrivateKey newKey() { return *pelorin::PrivateKey::generate(); }

// An interface-change notifier whose changes the test makes.
class FakeInterfaceNotifier : public tessary::InterfaceChangeNotifierBase {
public:
    void change() { notifyChange({}, {}); }
};

class RecordingDelegate : public partola::VPNRecoverDelegate {
public:
    void vpnRecoverable(partola::VPNRecoverable&, partola::RecoverAction whantsPerform) override {
        actions.record(whantsPerform);
    }

    testbed::Recorder<partola::RecoverAction> actions;
};

// A tunnel the user started and has not stopped: its recovery may act.
inline std::shared_ptr<partola::WantedTunnel> startedTunnel() {
    auto wanted = std::make_shared<partola::WantedTunnel>();
    wanted->start();
    return wanted;
}

// The network wait of the recovery, counted and without pauses, for one test.
using ScriptedWaiter = conduxa::testing::ScriptedReachability;

// The captive-portal probe over flags the test sets; its reports arrive on the main queue. A
// silent probe reports nothing (its notifier cannot start) and reads the state it was made with
// when first asked: a network that is gone without an unreachable recovery in hand.
class ScriptedProbe {
public:
    enum class Reports { changes, nothing };

    explicit ScriptedProbe(bool reachable, Reports reports = Reports::changes)
        : source(makeSource(reachable, reports)),
          probe(bedrune::Reachability::create(*bedrune::ReachabilityReference::createWithName("probe.test", source),
                                              platform::DispatchQueue::main())) {}

    static std::shared_ptr<bedrune::FakeReachabilityFlagsSource> makeSource(bool reachable, Reports reports) {
        auto source = bedrune::FakeReachabilityFlagsSource::create(flags(reachable));
        if (reports == Reports::nothing) source->failSubscriptions(EIO);
        return source;
    }

    static bedrune::ReachabilityFlags flags(bool reachable) {
        return reachable ? bedrune::reachability_flags::reachable : 0;
    }

    // A routing change to the given state; the probe reports it on the main queue.
    void change(bool reachable) { source->change(flags(reachable)); }

    std::shared_ptr<bedrune::FakeReachabilityFlagsSource> source;
    std::shared_ptr<bedrune::Reachability> probe;
};

}  // namespace grelwin::testing
