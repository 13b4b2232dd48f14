#include "RouteEventReader.h"

#include <asio/post.hpp>
#include <cerrno>
#include <utility>

#include "RouteSubscriberList.h"
#include "platform/dispatch/IoThread.h"

namespace platform::detail {

namespace {

// Every monitor's event socket is read on this one thread, made on first use.
asio::io_context& netlinkIoContext() {
    static asio::io_context& context = IoThread::start().context();
    return context;
}

}  // namespace

std::shared_ptr<RouteEventReader> RouteEventReader::start(NetlinkSocket socket,
                                                          std::weak_ptr<RouteSubscriberList> subscribers) {
    auto reader = std::make_shared<RouteEventReader>(Private{}, std::move(socket), std::move(subscribers));
    asio::post(netlinkIoContext(), [reader] { reader->waitForData(); });
    return reader;
}

RouteEventReader::RouteEventReader(Private, NetlinkSocket socket,
                                   std::weak_ptr<RouteSubscriberList> subscribers)
    : descriptor_(netlinkIoContext(), socket.release()),
      subscribers_(std::move(subscribers)),
      buffer_(64 * 1024) {}

void RouteEventReader::stop() {
    // The descriptor is only touched on the netlink thread; closing it there ends the wait.
    asio::post(netlinkIoContext(), [reader = shared_from_this()] {
        asio::error_code ignored;
        reader->descriptor_.close(ignored);
    });
}

void RouteEventReader::waitForData() {
    if (!descriptor_.is_open()) {
        return;
    }
    descriptor_.async_wait(asio::posix::stream_descriptor::wait_read,
                           [reader = shared_from_this()](const asio::error_code& error) {
                               if (error || !reader->descriptor_.is_open()) {
                                   return;
                               }
                               reader->readAvailable();
                               reader->waitForData();
                           });
}

void RouteEventReader::readAvailable() {
    RouteChanges changes;
    for (;;) {
        auto received = NetlinkSocket::receive(descriptor_.native_handle(), buffer_);
        if (!received) {
            // An overrun (ENOBUFS) or an unreadable datagram lost some notifications: what they
            // said is unknown, so everything may have changed.
            changes = RouteChanges::all();
            if (received.error().is(kPOSIXErrorDomain, ENOBUFS) ||
                received.error().is(kPOSIXErrorDomain, EMSGSIZE)) {
                continue;
            }
            break;
        }
        if (received->empty()) {
            break;
        }
        auto messages = splitMessages(*received);
        changes |= messages ? changesOf(*messages) : RouteChanges::all();
    }
    if (auto subscribers = subscribers_.lock()) {
        subscribers->publish(changes);
    }
}

}  // namespace platform::detail
