/*
 * Checks the discs of a pulse: their inset, the length of a cycle, the offsets between copies, and
 * how a stop waits for the cycle in flight. The fixture's container runs on a virtual clock, so
 * time passes only through advance(), which moves the clock and then lets the UI work off what
 * fell due. Completions given to stop() append their names to ran_, from which the tests read both
 * order and number.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "facetta/PulseLayerContainer.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed_desktop/WaitForUi.h"

namespace {

using namespace std::chrono_literals;
using facetta::PulseLayerContainer;
using State = PulseLayerContainer::AnimationState;

TEST(PulseInset, ThreeDiscsScaledAndOne) {
    struct Case {
        int count;
        double toScale;
        double inset;
    };
    // The inset grows with a scale above 1, here 20.5128 to about 32.82 at 1.6, while 0.6 leaves
    // it as it is. One disc or none needs no inset.
    const Case cases[] = {
        {.count = 3, .toScale = 0.6, .inset = 20.5128},
        {.count = 3, .toScale = 1.6, .inset = 20.5128 * 1.6},
        {.count = 1, .toScale = 0.6, .inset = 0},
        {.count = 0, .toScale = 1.6, .inset = 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(facetta::pulseInset(100, c.count, c.toScale), c.inset, 1e-3) << c.count;
}

class PulseContainer : public ::testing::Test {
protected:
    void advance(std::chrono::milliseconds by) {
        clock_.advance(by);
        testbed_desktop::drainUi();
    }
    std::function<void()> record(std::string name) {
        return [this, name = std::move(name)] { ran_.push_back(name); };
    }

    platform::ScopedVirtualClock clock_;
    std::shared_ptr<PulseLayerContainer> container_ = PulseLayerContainer::create(3, 0.25);
    std::vector<std::string> ran_;
};

TEST_F(PulseContainer, CycleLengthsAndLayout) {
    EXPECT_NEAR(container_->makeAnimationGroup().duration, 1.925, 1e-9);
    container_->toScale = 1.6;
    container_->instanceHalfAnimationDuration = 1.5;
    container_->setInstanceDelay(0.15);
    const auto group = container_->makeAnimationGroup();
    // 3.315 is two ways of 1.5 each and 2.1 delays of 0.15.
    EXPECT_NEAR(group.duration, 3.315, 1e-9);
    ASSERT_EQ(group.animations.size(), 2u);
    EXPECT_EQ(group.animations[1].beginTime, 1.5) << "the way back follows the way out";

    container_->toScale = 0.6;
    container_->layout(QRectF(0, 0, 100, 100));
    const auto& disc = container_->circle()->model();
    EXPECT_NEAR(disc.bounds.width(), 100 - 2 * 20.5128, 1e-3);
    EXPECT_EQ(disc.position, QPointF(50, 50));
    EXPECT_NEAR(disc.cornerRadius, disc.bounds.height() / 2, 1e-9);
    const auto copies = container_->replicator()->replicatorCopies();
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_NEAR(1 + copies[1].opacityOffset, 0.75, 1e-9);
    EXPECT_NEAR(1 + copies[2].opacityOffset, 0.5, 1e-9);
    // Each copy 1.3 times the last, still centred in a square host.
    EXPECT_NEAR(copies[1].transform.map(QPointF(50, 50)).x(), 50, 1e-4);
    // Copy 2 is scaled by 1.3 twice, 1.69, which about the origin would send 50 to 84.5; its
    // transform must also shift by -34.5 to hold the centre.
    EXPECT_NEAR(copies[2].transform.map(QPointF(50, 50)).y(), 50, 1e-4);
    EXPECT_NEAR(copies[1].transform.m11(), 1.3, 1e-6);
}

TEST_F(PulseContainer, StopWaitsForTheCycleAndRunsEveryCompletionOnceInOrder) {
    container_->animate();
    EXPECT_EQ(container_->state(), State::running);
    advance(500ms);
    container_->stop(record("first"));
    container_->stop(record("second"));
    EXPECT_EQ(container_->state(), State::stopping);
    // 500 and 1400 make 1900 ms, 25 short of the cycle's 1.925 s; the next advance reaches its end
    // exactly.
    advance(1400ms);
    EXPECT_TRUE(ran_.empty()) << "the cycle in flight has not ended";
    advance(25ms);
    EXPECT_EQ(ran_, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(container_->state(), State::stopped);
    advance(5s);
    EXPECT_EQ(ran_.size(), 2u);
    EXPECT_EQ(container_->circle()->animation("pulse"), nullptr);
}

TEST_F(PulseContainer, AnimateBetweenKeepsCompletionsForTheLaterStop) {
    container_->animate();
    container_->stop(record("kept"));
    container_->animate();
    EXPECT_EQ(container_->state(), State::running);
    // The second animate() withdrew the stop but not its completion, so the end of this cycle
    // starts another and "kept" goes on waiting.
    advance(1925ms);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(container_->state(), State::running);
    EXPECT_NE(container_->circle()->animation("pulse"), nullptr) << "another cycle runs";
    container_->stop(record("later"));
    advance(1925ms);
    EXPECT_EQ(ran_, (std::vector<std::string>{"kept", "later"}));
    EXPECT_EQ(container_->state(), State::stopped);
}

TEST_F(PulseContainer, StopWhileStoppedRunsAtOnce) {
    // No cycle is in flight, so the completion runs inside stop() itself, without an advance of
    // the clock.
    container_->stop(record("now"));
    EXPECT_EQ(ran_, (std::vector<std::string>{"now"}));
    EXPECT_EQ(container_->state(), State::stopped);
}

}  // namespace
