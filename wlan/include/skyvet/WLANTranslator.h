#pragma once

#include <memory>
#include <vector>

#include "skyvet/WLANRecord.h"
#include "skyvet/WiFiRecord.h"

namespace skyvet {

// Converts between the stored and the handed-out form of a network.
class WLANTranslator {
public:
    std::shared_ptr<WiFiRecord> makeWiFiRecord(const WLANRecord& record) const;
    std::vector<std::shared_ptr<WiFiRecord>> makeWiFiRecords(const std::vector<std::shared_ptr<WLANRecord>>& records) const;
    // Made anew from the BSSID, else the SSID (with its creation line); a record with neither is
    // named by its identifier, without a line. The rule is copied.
    std::shared_ptr<WLANRecord> makeWLANRecord(const WiFiRecord& record) const;
    std::vector<std::shared_ptr<WLANRecord>> makeWLANRecords(const std::vector<std::shared_ptr<WiFiRecord>>& records) const;
};

}  // namespace skyvet
