#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/Error.h"
#include "platform/xpc/XPCMessage.h"

namespace platform {

class DispatchQueue;

namespace detail {
class XPCStream;
}

// The socket a service label stands for: the helper's label maps to its socket in
// /run/tavrin-helper/; any other label to none.
std::optional<std::filesystem::path> xpcSocketPath(std::string_view serviceName);

// The client end of the helper's socket. It connects at its first call, reads on the layer's own
// I/O thread, and delivers replies, errors, callbacks and its own handlers in order on one serial
// queue of its own (the runtime queue). Each call runs exactly one of its two handlers, once.
//
// When the stream ends (or the peer breaks the protocol), every pending call gets the
// interruption error, then the interruption handler runs; the next call connects again. When no
// connection can be made, the call gets the invalidation error and the invalidation handler runs.
class XPCConnection : public std::enable_shared_from_this<XPCConnection> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Reply = std::function<void(const nlohmann::ordered_json& value)>;
    using ErrorHandler = std::function<void(const Error& error)>;
    using CallbackHandler = std::function<void(const std::string& selector, const nlohmann::ordered_json& arguments)>;
    using Handler = std::function<void()>;

    static std::shared_ptr<XPCConnection> create(std::filesystem::path socketPath);

    XPCConnection(Private, std::filesystem::path socketPath);
    ~XPCConnection();
    XPCConnection(const XPCConnection&) = delete;
    XPCConnection& operator=(const XPCConnection&) = delete;

    void setCallbackHandler(CallbackHandler handler);
    void setInterruptionHandler(Handler handler);
    void setInvalidationHandler(Handler handler);

    // Sends the call; `reply` gets its value, or `errorHandler` the connection's or the peer's
    // error. An empty `reply` is still answered by the peer and its value dropped.
    void call(const std::string& selector, nlohmann::ordered_json arguments, Reply reply, ErrorHandler errorHandler);

    // Closes the connection: pending calls get the invalidation error, then the invalidation
    // handler runs. Later calls fail the same way.
    void invalidate();

    const std::filesystem::path& socketPath() const { return socketPath_; }
    const std::shared_ptr<DispatchQueue>& runtimeQueue() const { return queue_; }
    std::string description() const;

private:
    struct Pending {
        Reply reply;
        ErrorHandler errorHandler;
    };
    enum class State { idle, open, invalid };

    void received(const std::shared_ptr<detail::XPCStream>& socket, XPCMessage message);
    void ended(const std::shared_ptr<detail::XPCStream>& socket, bool invalidated);
    void failAll(std::map<std::uint64_t, Pending> pending, Error error, Handler handler);

    const std::filesystem::path socketPath_;
    const std::shared_ptr<DispatchQueue> queue_;

    mutable std::mutex mutex_;
    State state_ = State::idle;
    std::shared_ptr<detail::XPCStream> socket_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t nextId_ = 1;
    CallbackHandler callbackHandler_;
    Handler interruptionHandler_;
    Handler invalidationHandler_;
};

}  // namespace platform
