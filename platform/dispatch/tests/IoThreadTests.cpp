#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// A static that went at exit after a handler it could see ran: it ends the process with 1. Asio's
// error categories are such statics, made before any thread starts: a handler still running when
// they went named a destroyed one in every error code it compared.
struct HandlerWatch {
    std::atomic<long> handled{0};
    ~HandlerWatch() {
        const long before = handled.load();
        std::this_thread::sleep_for(100ms);
        if (handled.load() != before) {
            std::fputs("a handler ran while the statics went\n", stderr);
            std::_Exit(1);
        }
    }
};

void keepHandling(IoThread& thread, HandlerWatch& watch) {
    asio::post(thread.context(), [&thread, &watch] {
        ++watch.handled;
        keepHandling(thread, watch);
    });
}

TEST(IoThreadDeathTest, AtExitTheThreadsStopBeforeTheStaticsMadeBeforeThemGo) {
    EXPECT_EXIT(
        {
            static HandlerWatch watch;
            IoThread& thread = IoThread::start();
            keepHandling(thread, watch);
            while (watch.handled.load() < 100) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
