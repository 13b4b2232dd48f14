/*
 * Checks when a transaction's completion runs and when setting a model value starts an animation
 * of its own, all on virtual time. The fixture gives each test a root layer with one sublayer; a
 * test starts animations, usually inside a write, then moves the clock or drains the queue and
 * counts completions. Completions arrive through the main queue, so a count read before a drain
 * still shows the old number.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/animation/Layer.h"
#include "platform/animation/Transaction.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using platform::Animation;
using platform::Layer;
using platform::Transaction;

class Transactions : public ::testing::Test {
protected:
    // Moves virtual time and runs what became due on the main queue.
    void advance(std::chrono::milliseconds by) {
        clock_.advance(by);
        testbed_desktop::drainUi();
    }

    // Declared before the layers, so it is constructed first and destroyed last, and they live
    // entirely under virtual time.
    platform::ScopedVirtualClock clock_;
    std::shared_ptr<Layer> root_ = Layer::create();
    // The initializer uses root_, so this member must stay declared after it.
    std::shared_ptr<Layer> layer_ = [this] {
        auto sublayer = Layer::create();
        root_->addSublayer(sublayer);
        return sublayer;
    }();
    int completions_ = 0;
};

TEST_F(Transactions, NothingAddedCompletesOnlyAfterADrain) {
    Transaction::write([] {}, [&] { ++completions_; });
    EXPECT_EQ(completions_, 0);
    testbed_desktop::drainUi();
    EXPECT_EQ(completions_, 1);
}

TEST_F(Transactions, CompletesOnceWhenTheLongestEnds) {
    Transaction::write(
        [&] {
            root_->add(Animation::basic("opacity", 0.0, 1.0, 0.3), "short");
            layer_->add(Animation::basic("opacity", 0.0, 1.0, 0.5), "long");
        },
        [&] { ++completions_; });
    // 490 ms is past the 0.3 s animation but 10 ms short of the 0.5 s one, so the first end alone
    // must not complete the transaction.
    advance(490ms);
    EXPECT_EQ(completions_, 0);
    advance(10ms);
    EXPECT_EQ(completions_, 1);
    advance(1000ms);
    EXPECT_EQ(completions_, 1);
}

TEST_F(Transactions, ReplacedAnimationCountsAsEnded) {
    Transaction::write([&] { layer_->add(Animation::basic("opacity", 0.0, 1.0, 5), "fade"); }, [&] { ++completions_; });
    // Reusing the key "fade" replaces the first animation. The clock never moves here, so the
    // completion can come only from the replacement.
    layer_->add(Animation::basic("opacity", 1.0, 0.0, 5), "fade");
    testbed_desktop::drainUi();
    EXPECT_EQ(completions_, 1);
}

TEST_F(Transactions, InfiniteHoldsUntilRemovedOrLayerGoes) {
    auto spin = Animation::basic("transform.rotation.z", 0.0, 6.28, 1);
    spin.repeatCount = Animation::kForever;
    Transaction::write([&] { layer_->add(spin, "spin"); }, [&] { ++completions_; });
    advance(10s);
    EXPECT_EQ(completions_, 0);
    layer_->removeAnimation("spin");
    testbed_desktop::drainUi();
    EXPECT_EQ(completions_, 1);

    auto doomed = Layer::create();
    // At one second a turn, this count cannot run out during the test, which leaves the layer's
    // destruction as the cause of the completion.
    spin.repeatCount = std::numeric_limits<float>::max();
    Transaction::write([&] { doomed->add(spin, "spin"); }, [&] { ++completions_; });
    // The lambda captured doomed by reference, so it is no further owner of the layer.
    doomed.reset();
    EXPECT_EQ(completions_, 1);  // posted, not inline
    testbed_desktop::drainUi();
    EXPECT_EQ(completions_, 2);
}

TEST_F(Transactions, ImplicitAnimationOnSublayersOnly) {
    const double now = platform::mediaTime();
    layer_->setValue("opacity", 0.0);
    EXPECT_EQ(layer_->animationKeys(), std::vector<std::string>{"opacity"});
    EXPECT_GT(std::get<double>(layer_->presentationValue("opacity", now + 0.125)), 0.0);
    EXPECT_EQ(std::get<double>(layer_->presentationValue("opacity", now + 0.26)), 0.0);  // just after the end
    // Removes the "opacity" animation so that the last check sees only what the suppressed change
    // leaves.
    layer_->removeAllAnimations();

    root_->setValue("opacity", 0.0);
    EXPECT_TRUE(root_->animationKeys().empty());
    Transaction::withoutImplicitAnimation([&] { layer_->setValue("opacity", 1.0); });
    EXPECT_TRUE(layer_->animationKeys().empty());
}

TEST_F(Transactions, ExplicitAnimationThenModelShowsTheExplicitOne) {
    const double now = platform::mediaTime();
    Transaction::write([&] {
        layer_->add(Animation::basic("opacity", 0.0, 0.5, 1), "fade");
        layer_->setValue("opacity", 0.5);
    });
    EXPECT_EQ(layer_->animationKeys(), std::vector<std::string>{"fade"});
    // Halfway from 0.0 to 0.5 is 0.25; the model value would read 0.5.
    EXPECT_NEAR(std::get<double>(layer_->presentationValue("opacity", now + 0.5)), 0.25, 1e-9);
}

TEST_F(Transactions, AGroupsChildrenCountAsExplicitForTheirKeyPaths) {
    Transaction::write([&] {
        // The group's key, "shadow", matches neither key path, so the children themselves have to
        // be considered.
        layer_->add(Animation::group({Animation::basic("shadowRadius", std::nullopt, 6.0, 0.15),
                                      Animation::basic("shadowOpacity", std::nullopt, 1.0, 0.15)}),
                    "shadow");
        layer_->setValue("shadowRadius", 6.0);
        layer_->setValue("shadowOpacity", 1.0);
    });
    EXPECT_EQ(layer_->animationKeys(), std::vector<std::string>{"shadow"}) << "no implicit animation besides the group";
}

}  // namespace
