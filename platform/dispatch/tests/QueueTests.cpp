#include <gtest/gtest.h>

#include "platform/dispatch/DispatchQueue.h"

TEST(DispatchQueueTest, SyncReturnsTheBlocksValue) {
    auto queue = platform::DispatchQueue::serial("test.sync");
    EXPECT_EQ(queue->sync([] { return 42; }), 42);
}
