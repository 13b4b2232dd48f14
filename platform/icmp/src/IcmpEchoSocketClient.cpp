/*
 * Resolves a host, opens an ICMP socket to it, sends numbered echo requests and matches the
 * replies to them. After start(), control runs in a loop: waitForReplies() arms the watch, its
 * callback queues readReplies() on the delegate's queue, and that reads what has arrived and arms
 * the watch again. One mutex guards the socket, the watch, the flags and the numbers sent, and
 * delegates are called without it. Set the delegate before start(), since reports without a queue
 * are dropped.
 */
#include "platform/icmp/IcmpEchoSocketClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "IcmpSocket.h"
#include "ReadinessWatch.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace {

// getaddrinfo codes are not errno values, so they get a domain of their own.
inline constexpr std::string_view kHostLookupErrorDomain = "NetDB";

struct ResolvedHost {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string text;
};

// The first IPv4 address of the host, or its first IPv6 one when it has no IPv4 address.
std::expected<ResolvedHost, Error> resolve(const std::string& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type; no
    // socket is made from it.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        if (status == EAI_SYSTEM) return std::unexpected(Error::posix(errno));
        return std::unexpected(Error(std::string(kHostLookupErrorDomain), status,
                                     "The host \"" + hostName + "\" was not found: " + ::gai_strerror(status)));
    }
    const addrinfo* chosen = nullptr;
    // An IPv4 entry ends the search, while an IPv6 one is only remembered if it is the first. For
    // the list v6 A, v4 B, v6 C the result is B; for v6 A, v6 C it is A.
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            chosen = entry;
            break;
        }
        if (entry->ai_family == AF_INET6 && chosen == nullptr) chosen = entry;
    }
    if (chosen == nullptr) {
        ::freeaddrinfo(found);
        return std::unexpected(Error(std::string(kHostLookupErrorDomain), EAI_ADDRFAMILY,
                                     "The host \"" + hostName + "\" has no IPv4 or IPv6 address"));
    }
    ResolvedHost host;
    // Copied out because freeaddrinfo releases the list that the chosen entry points into.
    std::memcpy(&host.address, chosen->ai_addr, chosen->ai_addrlen);
    host.length = chosen->ai_addrlen;
    ::freeaddrinfo(found);
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = host.address.ss_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(host.address).sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(host.address).sin6_addr);
    ::inet_ntop(host.address.ss_family, raw, text, sizeof text);
    host.text = text;
    return host;
}

}  // namespace

std::shared_ptr<IcmpEchoSocketClient> IcmpEchoSocketClient::create(std::string hostName) {
    return std::make_shared<IcmpEchoSocketClient>(Private{}, std::move(hostName));
}

IcmpEchoClientFactory IcmpEchoSocketClient::factory() {
    return [](const std::string& hostName) -> std::shared_ptr<IcmpEchoClient> { return create(hostName); };
}

IcmpEchoSocketClient::IcmpEchoSocketClient(Private, std::string hostName) : hostName_(std::move(hostName)) {}

IcmpEchoSocketClient::~IcmpEchoSocketClient() {
    if (watch_) watch_->close();
}

void IcmpEchoSocketClient::setDelegate(std::weak_ptr<IcmpEchoClientDelegate> delegate,
                                       std::shared_ptr<DispatchQueue> queue) {
    reporter_.setDelegate(std::move(delegate), std::move(queue));
}

void IcmpEchoSocketClient::start() {
    {
        std::lock_guard lock(mutex_);
        if (started_ || stopped_) return;
        // Set before the lookup, so a second start() returns at once even while the first still
        // resolves. It is not reset on failure: trying again takes a new client.
        started_ = true;
    }
    // Resolving can block, so it runs without the mutex and stop() need not wait for it.
    auto host = resolve(hostName_);
    if (!host) {
        reporter_.report([error = host.error()](IcmpEchoClientDelegate& delegate) { delegate.icmpEchoClientDidFail(error); });
        return;
    }
    auto socket = detail::IcmpSocket::open(host->address, host->length);
    if (!socket) {
        reporter_.report([error = socket.error()](IcmpEchoClientDelegate& delegate) { delegate.icmpEchoClientDidFail(error); });
        return;
    }
    auto watch = detail::ReadinessWatch::create(socket->descriptor());
    if (!watch) {
        reporter_.report([error = watch.error()](IcmpEchoClientDelegate& delegate) { delegate.icmpEchoClientDidFail(error); });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // stop() may have run during the lookup, when there was no socket or watch for it to take.
        // They are then closed here, the local socket by its destructor, and nothing is reported.
        if (stopped_) {
            (*watch)->close();
            return;
        }
        // Moving the socket passes on the same descriptor number, and the emptied local object no
        // longer closes it.
        socket_ = std::make_unique<detail::IcmpSocket>(std::move(*socket));
        watch_ = *watch;
    }
    // Queued before the first wait is armed, so the start report is in the queue ahead of any read
    // of replies.
    reporter_.report([address = host->text](IcmpEchoClientDelegate& delegate) { delegate.icmpEchoClientDidStart(address); });
    waitForReplies();
}

std::uint16_t IcmpEchoSocketClient::sendPing() {
    std::unique_lock lock(mutex_);
    // Counts up even when the ping cannot be sent, and wraps from 65535 to 0.
    const std::uint16_t sequenceNumber = nextSequenceNumber_++;
    if (stopped_) return sequenceNumber;
    if (!socket_) {
        lock.unlock();
        reporter_.report([sequenceNumber](IcmpEchoClientDelegate& delegate) {
            delegate.icmpEchoClientDidFailToSendPacket({}, sequenceNumber, Error::posix(ENOTCONN));
        });
        return sequenceNumber;
    }
    auto packet = detail::echoRequest(socket_->family(), socket_->identifier(), sequenceNumber);
    // Noted before sending and under the mutex that readReplies() takes, so even an immediate
    // reply finds its number.
    sentSequenceNumbers_.insert(sequenceNumber);
    auto sent = socket_->send(packet);
    lock.unlock();
    if (!sent) {
        reporter_.report([packet = std::move(packet), sequenceNumber, error = sent.error()](IcmpEchoClientDelegate& delegate) {
            delegate.icmpEchoClientDidFailToSendPacket(packet, sequenceNumber, error);
        });
    }
    return sequenceNumber;
}

void IcmpEchoSocketClient::stop(std::function<void()> whenClosed) {
    std::unique_ptr<detail::IcmpSocket> socket;
    std::shared_ptr<detail::ReadinessWatch> watch;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // Called with mutex_ held, so the lock order is mutex_ first, then the reporter's; code
        // holding the reporter's mutex must not take mutex_.
        reporter_.stop();
        socket = std::move(socket_);
        // Kept: a later stop() still learns when the watch's descriptor is closed.
        watch = watch_;
    }
    socket.reset();
    if (watch) {
        watch->close(std::move(whenClosed));
    } else if (whenClosed) {
        // With no watch to close, the callback still goes through a queue, so it does not run
        // inside stop().
        DispatchQueue::global()->async(std::move(whenClosed));
    }
}

std::optional<IcmpEchoSocketClient::SocketKind> IcmpEchoSocketClient::socketKind() const {
    std::lock_guard lock(mutex_);
    if (!socket_) return std::nullopt;
    return socket_->kind();
}

void IcmpEchoSocketClient::waitForReplies() {
    std::shared_ptr<detail::ReadinessWatch> watch;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        watch = watch_;
    }
    if (!watch) return;
    // Both steps hold the client weakly, so neither a pending wait nor a queued read keeps it
    // alive. If the delegate has no queue, no read is scheduled and the loop ends here.
    watch->wait([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto queue = self->reporter_.queue()) queue->async([weakSelf] {
            if (auto self = weakSelf.lock()) self->readReplies();
        });
    });
}

// On the delegate's queue.
void IcmpEchoSocketClient::readReplies() {
    std::vector<detail::EchoReply> answers;
    {
        // Held while receiving, so stop() cannot take the socket away in the middle of a read.
        std::lock_guard lock(mutex_);
        if (stopped_ || !socket_) return;
        for (auto& reply : socket_->receiveReplies()) {
            // Only a request this client sent, answered once.
            if (sentSequenceNumbers_.erase(reply.sequenceNumber) == 1) answers.push_back(std::move(reply));
        }
    }
    // Must come after the block above, because it locks the same non-recursive mutex.
    waitForReplies();
    for (const auto& answer : answers) {
        // Already on the delegate's queue, so the reply is delivered directly. The stop flag is
        // checked again for each answer: if the delegate stops the client on the first of three,
        // the other two are dropped.
        reporter_.deliver([&answer](IcmpEchoClientDelegate& delegate) {
            delegate.icmpEchoClientDidReceiveReply(answer.packet, answer.sequenceNumber);
        });
    }
}

}  // namespace platform
