#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "skyvet/WiFiRule.h"
#include "tessary/Identifiable.h"

namespace skyvet {

class WLANTranslator;

// A known network as the rest of the program sees it; equal, and hashed alike, by identifier.
class WiFiRecord : public tessary::Identifiable {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<WiFiRecord> create(std::string identifier);

    WiFiRecord(Private, std::string identifier);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    WiFiRule rule() const { return rule_; }
    void setRule(WiFiRule rule) { rule_ = rule; }
    bool isSecured() const { return isSecured_; }
    void setIsSecured(bool isSecured) { isSecured_ = isSecured; }
    std::string identifier() const override { return identifier_; }

    // Its name, identifier, secured flag and rule.
    std::string description() const;

private:
    friend class WLANTranslator;

    std::string name_;
    WiFiRule rule_ = WiFiRule::skip;
    bool isSecured_ = false;
    const std::string identifier_;
    std::optional<std::string> bssid_;
    std::optional<std::string> ssid_;
};

}  // namespace skyvet
