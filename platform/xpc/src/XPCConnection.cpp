/*
 * Matches replies to calls by id over one stream that is opened on demand. A call is recorded in
 * the pending map before it is sent, and whoever removes the entry under the mutex, be it a reply,
 * the stream's end or invalidation, owns its handlers. Handlers are copied or moved out under the
 * lock and run later on the serial queue, so they may call back into the connection without
 * deadlock.
 */
#include "platform/xpc/XPCConnection.h"

#include <utility>
#include <vector>

#include "XPCStream.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/xpc/XPCError.h"

namespace platform {

std::optional<std::filesystem::path> xpcSocketPath(std::string_view serviceName) {
    if (serviceName == "com.tavrin.macos.helper") return std::filesystem::path("/run/tavrin-helper/helper.sock");
    return std::nullopt;
}

std::shared_ptr<XPCConnection> XPCConnection::create(std::filesystem::path socketPath) {
    return std::make_shared<XPCConnection>(Private(), std::move(socketPath));
}

XPCConnection::XPCConnection(Private, std::filesystem::path socketPath)
    : socketPath_(std::move(socketPath)), queue_(DispatchQueue::serial("platform.xpc.connection")) {}

// Takes no lock: the stream's callbacks hold only weak references, which can no longer be locked
// once destruction has begun.
XPCConnection::~XPCConnection() {
    if (socket_) socket_->close();
    // Calls still waiting get their error all the same, later, on the runtime queue.
    if (!pending_.empty()) failAll(std::move(pending_), xpcError(XPCErrorCode::connectionInvalid), nullptr);
}

void XPCConnection::setCallbackHandler(CallbackHandler handler) {
    std::lock_guard lock(mutex_);
    callbackHandler_ = std::move(handler);
}

void XPCConnection::setInterruptionHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    interruptionHandler_ = std::move(handler);
}

void XPCConnection::setInvalidationHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    invalidationHandler_ = std::move(handler);
}

std::string XPCConnection::description() const {
    return "<XPCConnection: " + socketPath_.string() + ">";
}

void XPCConnection::call(const std::string& selector, nlohmann::ordered_json arguments, Reply reply,
                         ErrorHandler errorHandler) {
    std::shared_ptr<detail::XPCStream> socket;
    std::uint64_t id = 0;
    Handler invalidation;
    bool connectFailed = false;
    {
        // Held while connecting, so that two threads making the first call share one stream.
        std::lock_guard lock(mutex_);
        if (state_ == State::idle) {
            auto connected = detail::XPCStream::connect(socketPath_.string());
            if (connected) {
                socket_ = std::move(*connected);
                state_ = State::open;
                // Weak references keep the callbacks from holding the connection or the stream
                // alive. Passing the stream along lets received() and ended() tell it from a later
                // one.
                std::weak_ptr<XPCConnection> weak = weak_from_this();
                const std::weak_ptr<detail::XPCStream> weakSocket = socket_;
                socket_->start(
                    [weak, weakSocket](XPCMessage message) {
                        const auto self = weak.lock();
                        const auto stream = weakSocket.lock();
                        if (self && stream) self->received(stream, std::move(message));
                    },
                    [weak, weakSocket] {
                        const auto self = weak.lock();
                        const auto stream = weakSocket.lock();
                        if (self && stream) self->ended(stream, false);
                    });
            } else {
                // A failed connect is final: later calls fail without another attempt. As
                // connectFailed is set only here, the invalidation handler runs for this call and
                // not for those.
                state_ = State::invalid;
                connectFailed = true;
                invalidation = invalidationHandler_;
            }
        }
        if (state_ == State::open) {
            id = nextId_++;
            // Recorded before the send, so that even an immediate reply finds its entry.
            pending_.emplace(id, Pending{std::move(reply), std::move(errorHandler)});
            socket = socket_;
        }
    }
    // Without a stream, errorHandler was not moved into the pending map above and is still intact
    // here.
    if (!socket) {
        // Invalid, now or before: the call fails on the runtime queue, never on the caller's thread.
        queue_->async([errorHandler = std::move(errorHandler), invalidation = std::move(invalidation), connectFailed] {
            if (errorHandler) errorHandler(xpcError(XPCErrorCode::connectionInvalid));
            if (connectFailed && invalidation) invalidation();
        });
        return;
    }
    // Sent outside the lock, so calls of several threads may leave in another order than their
    // ids; replies are matched by id, not by order.
    if (!socket->send(XPCMessage::call(id, selector, std::move(arguments)))) {
        // The stream is closed now; its end fails this call with the others.
        socket->close();
    }
}

void XPCConnection::received(const std::shared_ptr<detail::XPCStream>& socket, XPCMessage message) {
    if (message.kind == XPCMessage::Kind::callback) {
        CallbackHandler handler;
        {
            std::lock_guard lock(mutex_);
            // Drops a callback from a stream that has since ended or been replaced.
            if (socket_ != socket) return;
            handler = callbackHandler_;
        }
        if (!handler) return;
        queue_->async([handler = std::move(handler), message = std::move(message)] {
            handler(message.selector, message.arguments);
        });
        return;
    }
    if (message.kind == XPCMessage::Kind::call) return;  // the helper calls nothing; ignored
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        // An unknown or already settled id is ignored. No check of the stream is needed: ids keep
        // counting across reconnects, so a late reply to an old call does not find a newer one.
        const auto found = pending_.find(message.id);
        if (found == pending_.end()) return;
        pending = std::move(found->second);
        pending_.erase(found);
    }
    queue_->async([pending = std::move(pending), message = std::move(message)] {
        if (message.kind == XPCMessage::Kind::reply) {
            if (pending.reply) pending.reply(message.value);
        } else if (pending.errorHandler) {
            pending.errorHandler(xpcReplyError(message.message));
        }
    });
}

void XPCConnection::ended(const std::shared_ptr<detail::XPCStream>& socket, bool) {
    std::map<std::uint64_t, Pending> pending;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // After invalidate() the member is null, so the end of the closed stream neither fails
        // calls again nor runs the interruption handler.
        if (socket_ != socket) return;
        socket_.reset();
        // Back to idle, which lets the next call connect again.
        if (state_ == State::open) state_ = State::idle;
        pending.swap(pending_);
        handler = interruptionHandler_;
    }
    failAll(std::move(pending), xpcError(XPCErrorCode::connectionInterrupted), std::move(handler));
}

void XPCConnection::invalidate() {
    std::shared_ptr<detail::XPCStream> socket;
    std::map<std::uint64_t, Pending> pending;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Also returns after a failed connect, so the invalidation handler is not run a second
        // time.
        if (state_ == State::invalid) return;
        state_ = State::invalid;
        socket.swap(socket_);
        pending.swap(pending_);
        handler = invalidationHandler_;
    }
    if (socket) socket->close();
    failAll(std::move(pending), xpcError(XPCErrorCode::connectionInvalid), std::move(handler));
}

// Queues everything as one block, so nothing else on the serial queue comes between. With calls 3
// and 5 pending, 3 fails first, then 5, in the map's key order, and the handler runs last. The
// block captures no reference to the connection, which is why the destructor can use it too.
void XPCConnection::failAll(std::map<std::uint64_t, Pending> pending, Error error, Handler handler) {
    queue_->async([pending = std::move(pending), error = std::move(error), handler = std::move(handler)] {
        for (const auto& [id, call] : pending) {
            if (call.errorHandler) call.errorHandler(error);
        }
        if (handler) handler();
    });
}

}  // namespace platform
