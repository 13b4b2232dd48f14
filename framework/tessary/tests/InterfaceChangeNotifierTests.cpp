/*
 * Checks that InterfaceChangeNotifierBase tells each registered observer of a change through
 * whichever form of interfaceDidChange it overrides. One notifyChange call carries the old and the
 * new interface; one observer type records both names, the other just counts calls. Observers are
 * added as shared pointers and removed by raw pointer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessary/InterfaceChangeNotifierBase.h"
#include "tessary/InterfaceChangeObserver.h"
#include "tessary/NetworkInterface.h"

namespace {

using namespace tessary;

class BothInterfacesObserver : public InterfaceChangeObserver {
public:
    using InterfaceChangeObserver::interfaceDidChange;
    // The using-declaration above keeps the other overload visible, which this override would
    // otherwise hide.
    void interfaceDidChange(const NetworkInterface& from, const NetworkInterface& to) override {
        changes.emplace_back(from.name, to.name);
    }
    std::vector<std::pair<std::string, std::string>> changes;
};

class PlainObserver : public InterfaceChangeObserver {
public:
    using InterfaceChangeObserver::interfaceDidChange;
    void interfaceDidChange() override { ++changes; }
    int changes = 0;
};

// Makes notifyChange public here, so that the test can trigger a change itself.
class TestNotifier : public InterfaceChangeNotifierBase {
public:
    using InterfaceChangeNotifierBase::notifyChange;
};

TEST(InterfaceChange, EachObserverHearsTheFormItOverrides) {
    TestNotifier notifier;
    auto both = std::make_shared<BothInterfacesObserver>();
    auto plain = std::make_shared<PlainObserver>();
    auto removed = std::make_shared<PlainObserver>();
    notifier.add(both);
    notifier.add(plain);
    notifier.add(removed);
    notifier.remove(removed.get());

    notifier.notifyChange(NetworkInterface{"eth0"}, NetworkInterface{"wlan0"});
    EXPECT_EQ(both->changes, (std::vector<std::pair<std::string, std::string>>{{"eth0", "wlan0"}}));
    EXPECT_EQ(plain->changes, 1);
    // The observer is still alive here, so the zero comes from the removal and not from an expired
    // pointer.
    EXPECT_EQ(removed->changes, 0);
}

}  // namespace
