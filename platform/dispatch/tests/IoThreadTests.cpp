#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/dispatch/IoThread.h"

namespace {

using namespace std::chrono_literals;
using platform::IoThread;

std::future<std::thread::id> threadRunning(IoThread& thread) {
    auto ran = std::make_shared<std::promise<std::thread::id>>();
    asio::post(thread.context(), [ran] { ran->set_value(std::this_thread::get_id()); });
    return ran->get_future();
}

TEST(IoThreadTest, RunsPostedWorkOnItsOwnThreadWhileAnotherOneIsBlocked) {
    IoThread& blocked = IoThread::start();
    IoThread& free = IoThread::start();
    auto release = std::make_shared<std::promise<void>>();
    asio::post(blocked.context(), [released = release->get_future().share()] { released.wait(); });
    auto blockedAfterwards = threadRunning(blocked);

    auto first = threadRunning(free);
    auto second = threadRunning(free);
    const bool freeRan = second.wait_for(10s) == std::future_status::ready;
    release->set_value();

    ASSERT_TRUE(freeRan);
    ASSERT_EQ(blockedAfterwards.wait_for(10s), std::future_status::ready);
    const auto freeThread = first.get();
    EXPECT_EQ(second.get(), freeThread);
    EXPECT_NE(freeThread, std::this_thread::get_id());
    EXPECT_NE(blockedAfterwards.get(), freeThread);
}

}  // namespace
