/*
 * Converts stored WLANRecord entries to the WiFiRecord objects callers see, and back, one at a
 * time or as whole lists in the same order and number. A conversion builds a new object, so
 * changing a result leaves its source alone.
 */
#include "skyvet/WLANTranslator.h"

namespace skyvet {

namespace {

// Each element converted by `convert`, in order.
template <class From, class Convert>
auto convertAll(const std::vector<std::shared_ptr<From>>& records, Convert convert) {
    // decltype does not evaluate its operand, so front() is never called and an empty list is
    // fine.
    std::vector<decltype(convert(*records.front()))> converted;
    converted.reserve(records.size());
    for (const auto& record : records) converted.push_back(convert(*record));
    return converted;
}

}  // namespace

std::shared_ptr<WiFiRecord> WLANTranslator::makeWiFiRecord(const WLANRecord& record) const {
    auto converted = WiFiRecord::create(record.identifier());
    converted->setIsSecured(record.isSecure());
    converted->setName(record.visibleName());
    converted->setRule(record.rule());
    // Copied so that makeWLANRecord can build a key from the same address and name.
    converted->bssid_ = record.bssid();
    converted->ssid_ = record.ssid();
    return converted;
}

std::vector<std::shared_ptr<WiFiRecord>> WLANTranslator::makeWiFiRecords(
    const std::vector<std::shared_ptr<WLANRecord>>& records) const {
    return convertAll(records, [this](const WLANRecord& record) { return makeWiFiRecord(record); });
}

std::shared_ptr<WLANRecord> WLANTranslator::makeWLANRecord(const WiFiRecord& record) const {
    auto made = WLANRecord::create(record.bssid_, record.ssid_, record.isSecured());
    // When create gives no record, the identifier stands in for the name as well and the address
    // stays absent.
    std::shared_ptr<WLANRecord> converted =
        made ? *made
             : WLANRecord::make(record.identifier(), std::nullopt, record.identifier(), record.isSecured(),
                                record.rule());
    converted->setRule(record.rule());
    return converted;
}

std::vector<std::shared_ptr<WLANRecord>> WLANTranslator::makeWLANRecords(
    const std::vector<std::shared_ptr<WiFiRecord>>& records) const {
    return convertAll(records, [this](const WiFiRecord& record) { return makeWLANRecord(record); });
}

}  // namespace skyvet
