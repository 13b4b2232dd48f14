#include "skyvet/WLANTranslator.h"

namespace skyvet {

std::shared_ptr<WiFiRecord> WLANTranslator::makeWiFiRecord(const WLANRecord& record) const {
    auto converted = WiFiRecord::create(record.identifier());
    converted->setIsSecured(record.isSecure());
    converted->setName(record.visibleName());
    converted->setRule(record.rule());
    converted->bssid_ = record.bssid();
    converted->ssid_ = record.ssid();
    return converted;
}

std::vector<std::shared_ptr<WiFiRecord>> WLANTranslator::makeWiFiRecords(
    const std::vector<std::shared_ptr<WLANRecord>>& records) const {
    std::vector<std::shared_ptr<WiFiRecord>> converted;
    converted.reserve(records.size());
    for (const auto& record : records) converted.push_back(makeWiFiRecord(*record));
    return converted;
}

std::shared_ptr<WLANRecord> WLANTranslator::makeWLANRecord(const WiFiRecord& record) const {
    auto made = WLANRecord::create(record.bssid_, record.ssid_, record.isSecured());
    std::shared_ptr<WLANRecord> converted =
        made ? *made
             : WLANRecord::make(record.identifier(), std::nullopt, record.identifier(), record.isSecured(),
                                record.rule());
    converted->setRule(record.rule());
    return converted;
}

std::vector<std::shared_ptr<WLANRecord>> WLANTranslator::makeWLANRecords(
    const std::vector<std::shared_ptr<WiFiRecord>>& records) const {
    std::vector<std::shared_ptr<WLANRecord>> converted;
    converted.reserve(records.size());
    for (const auto& record : records) converted.push_back(makeWLANRecord(*record));
    return converted;
}

}  // namespace skyvet
