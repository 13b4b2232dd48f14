#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/ProtocolType.h"
#include "sorvex/Stream.h"

namespace sorvex::V2RaySettings {

// Where the core sends connections: one element of the document's "outbounds". A shared object,
// as inbounds are, and like them plain data without a lock (see Inbound).
class Outbound {
protected:
    // Lets derived classes reach the constructors that `create` and `decode` use.
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Multiplexing of the outbound's connections ("mux"); off unless set.
    struct Mux {
        bool enabled = false;
        std::optional<std::int64_t> concurrency{};

        static Mux decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // The outbound, by tag, through which this one's traffic is carried ("proxySettings").
    struct Proxy {
        std::string tag{};

        static Proxy decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // A new outbound with a new random tag, multiplexing off and nothing else set.
    static std::shared_ptr<Outbound> create(ProtocolType protocol);
    // The base keys of one object; "protocol" selects no derived class and "settings" is dropped.
    static std::shared_ptr<Outbound> decode(const platform::json::DecodingContext& c);

    Outbound(Passkey, ProtocolType protocol);
    Outbound(Passkey, const platform::json::DecodingContext& c);
    virtual ~Outbound() = default;
    Outbound(const Outbound&) = delete;
    Outbound& operator=(const Outbound&) = delete;

    const std::optional<std::string>& sendThrough() const { return sendThrough_; }
    void setSendThrough(std::optional<std::string> address) { sendThrough_ = std::move(address); }
    ProtocolType protocol() const { return protocol_; }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    const std::optional<Stream>& streamSettings() const { return streamSettings_; }
    void setStreamSettings(std::optional<Stream> stream) { streamSettings_ = std::move(stream); }
    const std::optional<Proxy>& proxySettings() const { return proxySettings_; }
    void setProxySettings(std::optional<Proxy> proxy) { proxySettings_ = std::move(proxy); }
    const Mux& mux() const { return mux_; }
    void setMux(Mux mux) { mux_ = std::move(mux); }

    // The base keys; a derived class adds its "settings" after them.
    virtual void encode(platform::json::ObjectEncoder& e) const;

private:
    std::optional<std::string> sendThrough_{};
    const ProtocolType protocol_;
    std::string tag_{};
    std::optional<Stream> streamSettings_{};
    std::optional<Proxy> proxySettings_{};
    Mux mux_{};
};

}  // namespace sorvex::V2RaySettings
