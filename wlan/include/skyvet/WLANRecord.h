#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "skyvet/WLANError.h"
#include "skyvet/WiFiRule.h"

namespace skyvet {

// The stored form of one Wi-Fi network. Its identifier is its BSSID when one was known at
// creation, else its SSID, and never changes; the other fields do.
//
// A record has no equality and no hash: whether two records stand for one network is
// isSameNetwork, which is not transitive, so a record is never a key of a set or map. Records
// shared by the storage are changed only under the storage's lock.
class WLANRecord {
    struct Private {
        explicit Private() = default;
    };

public:
    // By BSSID ("WLANRecord Created using bssid"), else by SSID ("WLANRecord Created using
    // ssid"), each line written without a type name; emptyIdentifier without either. The rule
    // is skip.
    static std::expected<std::shared_ptr<WLANRecord>, WLANError> create(std::optional<std::string> bssid,
                                                                       std::optional<std::string> ssid,
                                                                       bool isSecure);
    // A record named by `identifier` as it is, without a log line.
    static std::shared_ptr<WLANRecord> make(std::string identifier, std::optional<std::string> bssid,
                                            std::optional<std::string> ssid, bool isSecure, WiFiRule rule);

    WLANRecord(Private, std::string identifier, std::optional<std::string> bssid, std::optional<std::string> ssid,
               bool isSecure, WiFiRule rule);

    const std::optional<std::string>& bssid() const { return bssid_; }
    void setBssid(std::optional<std::string> bssid) { bssid_ = std::move(bssid); }
    const std::optional<std::string>& ssid() const { return ssid_; }
    void setSsid(std::optional<std::string> ssid) { ssid_ = std::move(ssid); }
    bool isSecure() const { return isSecure_; }
    void setIsSecure(bool isSecure) { isSecure_ = isSecure; }
    WiFiRule rule() const { return rule_; }
    void setRule(WiFiRule rule) { rule_ = rule; }
    const std::string& identifier() const { return identifier_; }

    // The SSID, else the BSSID, else the empty text.
    std::string visibleName() const;
    // Its visible name, identifier, secured flag and rule.
    std::string description() const;

    // Keys "bssid" and "ssid" (left out when absent), "isSecure", "rule", "identifier".
    void encode(platform::json::ObjectEncoder& encoder) const;
    static std::shared_ptr<WLANRecord> decode(const platform::json::DecodingContext& context);

private:
    std::optional<std::string> bssid_;
    std::optional<std::string> ssid_;
    bool isSecure_ = false;
    WiFiRule rule_ = WiFiRule::skip;
    const std::string identifier_;
};

// Whether two records stand for one network: equal identifiers; otherwise, when both have a
// BSSID, different networks; otherwise equal SSIDs (two absent ones counting as equal).
bool isSameNetwork(const WLANRecord& lhs, const WLANRecord& rhs);

}  // namespace skyvet
