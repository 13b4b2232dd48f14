#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bedrune/Callbackable.h"
#include "tessary/VPNStatusObservable.h"

namespace {

using tessary::VPNStatus;

// A back-end shaped as the helper client is: a Tessary status observable whose one-shot
// closures live in Bedrune's callback registry. It compiles only while the two `on` functions
// take the same parameters, so that the one overrider below serves both bases.
class RegistryBackedObservable : public tessary::VPNStatusObservable, public bedrune::Callbackable<VPNStatus> {
public:
    void on(const VPNStatus& status, std::function<void()> closure) override {
        callbacks().on(status, std::move(closure));
    }
    void report(VPNStatus status) { callbackOnce(status); }

    void addObserver(std::weak_ptr<tessary::VPNStatusObserver>, std::shared_ptr<platform::DispatchQueue>) override {}
    void removeObserver(const tessary::VPNStatusObserver*) override {}
    void indicateStatus() override {}
    void removeAllObservers() override {}
};

TEST(VPNStatusObservableTest, OneOverriderServesTheTessaryAndTheBedruneForm) {
    RegistryBackedObservable backEnd;
    tessary::VPNStatusObservable& asObservable = backEnd;
    bedrune::Callbackable<VPNStatus>& asCallbackable = backEnd;
    std::vector<int> ran;
    asObservable.on(VPNStatus::connected, [&] { ran.push_back(1); });
    asCallbackable.on(VPNStatus::connected, [&] { ran.push_back(2); });
    backEnd.on(VPNStatus::disconnected, [&] { ran.push_back(3); });

    backEnd.report(VPNStatus::connected);
    backEnd.report(VPNStatus::connected);  // one-shot: gone after the first report

    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
