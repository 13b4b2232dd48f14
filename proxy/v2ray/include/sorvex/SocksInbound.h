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
#include "sorvex/Inbound.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The local SOCKS listener that applications connect to.
class SocksInbound final : public Inbound {
public:
    enum class AuthMethod { noauth, password };

    // A user name and password the listener accepts; fixed once made.
    class Account {
    public:
        Account() = default;
        Account(std::string user, std::string pass) : user_(std::move(user)), pass_(std::move(pass)) {}

        const std::string& user() const { return user_; }
        const std::string& pass() const { return pass_; }

        static Account decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;

    private:
        std::string user_{};
        std::string pass_{};
    };

    struct Settings {
        AuthMethod auth = AuthMethod::noauth;
        std::optional<std::vector<Account>> accounts{};
        bool udp = false;
        std::optional<std::string> ip{};
        std::optional<std::uint64_t> userLevel{};

        static Settings decode(const platform::json::DecodingContext& c);
        void encode(platform::json::ObjectEncoder& e) const;
    };

    // A new "socks" inbound on the port (a decimal text) with a new random tag.
    static std::shared_ptr<SocksInbound> create(Settings settings, std::string port);
    // "settings" first, then the base keys of the same object.
    static std::shared_ptr<SocksInbound> decode(const platform::json::DecodingContext& c);

    SocksInbound(Passkey key, Settings settings, std::string port);
    SocksInbound(Passkey key, Settings settings, const platform::json::DecodingContext& c);

    const Settings& settings() const { return settings_; }
    void setSettings(Settings settings) { settings_ = std::move(settings); }

    void encode(platform::json::ObjectEncoder& e) const override;

private:
    Settings settings_{};
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::SocksInbound::AuthMethod> {
    using AuthMethod = SocksInbound::AuthMethod;
    static constexpr std::string_view kTypeName = "AuthMethod";
    static constexpr std::array kCases{Case{AuthMethod::noauth, "noauth"},
                                       Case{AuthMethod::password, "password"}};
};
