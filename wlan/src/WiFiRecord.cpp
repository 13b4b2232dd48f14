/*
 * Makes a shared Wi-Fi record from an identifier and describes it in one line of text, in which
 * the separate bssid_ and ssid_ values do not appear.
 */
#include "skyvet/WiFiRecord.h"

#include <utility>

namespace skyvet {

std::shared_ptr<WiFiRecord> WiFiRecord::create(std::string identifier) {
    return std::make_shared<WiFiRecord>(Private(), std::move(identifier));
}

WiFiRecord::WiFiRecord(Private, std::string identifier) : identifier_(std::move(identifier)) {}

std::string WiFiRecord::description() const {
    return "WiFiRecord(name: " + name_ + ", identifier: " + identifier_ +
           ", isSecured: " + (isSecured_ ? "true" : "false") + ", rule: " + std::string(rawValue(rule_)) + ")";
}

}  // namespace skyvet
