#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/ProtocolType.h"
#include "sorvex/Stream.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// Where the core accepts connections: one element of the document's "inbounds". A shared object,
// so that a list of inbounds holds every protocol's kind and a copy of a document refers to the
// same inbounds. A derived class per protocol writes the keys below and its own "settings" into
// the same JSON object; reading this class itself keeps no "settings".
// Plain data without a lock, like the values around it: a document is built and written by one
// thread, which owns its objects meanwhile.
class Inbound {
protected:
    // Lets derived classes reach the constructors that `create` and `decode` use.
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // How the core looks into the inbound's traffic to learn its destination ("sniffing").
    struct Sniffing {
        enum class DestinationOverrride { http, tls };

        bool enabled = false;
        std::vector<DestinationOverrride> destOverride{};

        static Sniffing decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // How the core allocates the inbound's ports ("allocate"); the strategy is fixed when made.
    class Allocate {
    public:
        enum class Strategy { always, random };

        Allocate() = default;
        Allocate(Strategy strategy, std::int64_t refresh, std::int64_t concurrency)
            : refresh(refresh), concurrency(concurrency), strategy_(strategy) {}

        Strategy strategy() const { return strategy_; }

        std::int64_t refresh = 0;
        std::int64_t concurrency = 0;

        static Allocate decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;

    private:
        Strategy strategy_ = Strategy::always;
    };

    // A new inbound on the port (a decimal text) with a new random tag and nothing else set.
    static std::shared_ptr<Inbound> create(std::string port, ProtocolType protocol);
    // The base keys of one object; "protocol" selects no derived class and "settings" is dropped.
    static std::shared_ptr<Inbound> decode(const platform::json::DecodingContext& c);

    Inbound(Passkey, std::string port, ProtocolType protocol);
    Inbound(Passkey, const platform::json::DecodingContext& c);
    virtual ~Inbound() = default;
    Inbound(const Inbound&) = delete;
    Inbound& operator=(const Inbound&) = delete;

    const std::string& port() const { return port_; }
    void setPort(std::string port) { port_ = std::move(port); }
    const std::optional<std::string>& listen() const { return listen_; }
    void setListen(std::optional<std::string> listen) { listen_ = std::move(listen); }
    ProtocolType protocol() const { return protocol_; }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    const std::optional<Stream>& streamSettings() const { return streamSettings_; }
    void setStreamSettings(std::optional<Stream> stream) { streamSettings_ = std::move(stream); }
    const std::optional<Sniffing>& sniffing() const { return sniffing_; }
    void setSniffing(std::optional<Sniffing> sniffing) { sniffing_ = std::move(sniffing); }
    const std::optional<Allocate>& allocate() const { return allocate_; }
    void setAllocate(std::optional<Allocate> allocate) { allocate_ = std::move(allocate); }

    // The base keys; a derived class adds its "settings" after them.
    virtual void encode(platform::json::ObjectEncoder& e) const;

private:
    std::string port_{};
    std::optional<std::string> listen_{};
    const ProtocolType protocol_;
    std::string tag_{};
    std::optional<Stream> streamSettings_{};
    std::optional<Sniffing> sniffing_{};
    std::optional<Allocate> allocate_{};
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Inbound::Sniffing::DestinationOverrride> {
    using DestinationOverrride = Inbound::Sniffing::DestinationOverrride;
    static constexpr std::string_view kTypeName = "DestinationOverrride";
    static constexpr std::array kCases{Case{DestinationOverrride::http, "http"},
                                       Case{DestinationOverrride::tls, "tls"}};
};

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Inbound::Allocate::Strategy> {
    using Strategy = Inbound::Allocate::Strategy;
    static constexpr std::string_view kTypeName = "Strategy";
    static constexpr std::array kCases{Case{Strategy::always, "always"}, Case{Strategy::random, "random"}};
};
