/*
 * Makes records of joined networks, writes and reads them as JSON, and judges whether two records
 * mean the same network. create picks the identifier and starts with the rule skip, while decode
 * takes both from the stored object; the two meet in make.
 */
#include "skyvet/WLANRecord.h"

#include <utility>

#include "bedrune/Logger.h"
#include "platform/json/DecodingError.h"

namespace skyvet {

namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

// Errors travel through the context, and the skip returned beside them is a mere filler. A value
// that was no string returns early, so that its error is not followed by a second one about the
// rule's text.
WiFiRule decodeRule(const platform::json::DecodingContext& context) {
    const auto raw = context.value<std::string>();
    if (context.failed()) return WiFiRule::skip;
    if (const auto rule = platform::fromRaw<WiFiRule>(raw)) return *rule;
    context.fail(platform::json::DecodingErrorKind::dataCorrupted,
                 "Cannot initialize WiFiRule from invalid String value " + raw);
    return WiFiRule::skip;
}

}  // namespace

std::expected<std::shared_ptr<WLANRecord>, WLANError> WLANRecord::create(std::optional<std::string> bssid,
                                                                         std::optional<std::string> ssid,
                                                                         bool isSecure) {
    if (bssid) {
        bedrune::Logger::log("WLANRecord Created using bssid");
        // Copied before the call, because the same call moves the bssid into the record.
        std::string identifier = *bssid;
        return make(std::move(identifier), std::move(bssid), std::move(ssid), isSecure, WiFiRule::skip);
    }
    if (ssid) {
        bedrune::Logger::log("WLANRecord Created using ssid");
        std::string identifier = *ssid;
        return make(std::move(identifier), std::nullopt, std::move(ssid), isSecure, WiFiRule::skip);
    }
    return std::unexpected(WLANError::emptyIdentifier);
}

std::shared_ptr<WLANRecord> WLANRecord::make(std::string identifier, std::optional<std::string> bssid,
                                             std::optional<std::string> ssid, bool isSecure, WiFiRule rule) {
    return std::make_shared<WLANRecord>(Private(), std::move(identifier), std::move(bssid), std::move(ssid), isSecure,
                                        rule);
}

WLANRecord::WLANRecord(Private, std::string identifier, std::optional<std::string> bssid,
                       std::optional<std::string> ssid, bool isSecure, WiFiRule rule)
    : bssid_(std::move(bssid)), ssid_(std::move(ssid)), isSecure_(isSecure), rule_(rule),
      identifier_(std::move(identifier)) {}

// Falls back from ssid to bssid to an empty text; an ssid that is present but empty is used as it
// is.
std::string WLANRecord::visibleName() const { return ssid_.value_or(bssid_.value_or(std::string())); }

std::string WLANRecord::description() const {
    return "WLANRecord(name: " + visibleName() + ", identifier: " + identifier_ + ", isSecure: " + flag(isSecure_) +
           ", rule: " + std::string(rawValue(rule_)) + ")";
}

// The field names must match those in decode, or lists already stored stop reading.
void WLANRecord::encode(platform::json::ObjectEncoder& encoder) const {
    encoder.field("bssid", bssid_)
        .field("ssid", ssid_)
        .field("isSecure", isSecure_)
        .field("rule", rawValue(rule_))
        .field("identifier", identifier_);
}

// bssid and ssid may be missing; the other three fields are required. The identifier is read as
// stored and not derived again.
std::shared_ptr<WLANRecord> WLANRecord::decode(const platform::json::DecodingContext& context) {
    auto bssid = context.optional<std::string>("bssid");
    auto ssid = context.optional<std::string>("ssid");
    const bool isSecure = context.required<bool>("isSecure");
    const WiFiRule rule = context.required("rule", decodeRule);
    auto identifier = context.required<std::string>("identifier");
    return make(std::move(identifier), std::move(bssid), std::move(ssid), isSecure, rule);
}

// Two differing bssids settle it even when the ssid is shared; the ssid decides when at least one
// bssid is missing. The relation is not transitive: a record with just the ssid "cafe" matches
// access points "aa" and "bb" of that name, which do not match each other.
bool isSameNetwork(const WLANRecord& lhs, const WLANRecord& rhs) {
    if (lhs.identifier() == rhs.identifier()) return true;
    if (lhs.bssid() && rhs.bssid()) return false;
    return lhs.ssid() == rhs.ssid();
}

}  // namespace skyvet
