#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "bedrune/Observable.h"
#include "skyvet/WLANRecord.h"
#include "skyvet/WLANRecordStore.h"
#include "skyvet/WLANStorageObserver.h"
#include "skyvet/WLANTranslator.h"
#include "skyvet/WiFiRecord.h"
#include "tessary/Cipherer.h"

namespace skyvet {

// The one owner of the known networks and their rules, shared by the Wi-Fi module and the
// preferences screens.
//
// Each operation reads the list, changes it and writes it back under one lock, so that changes
// from several threads never lose one another, and writes after every change (a rule the user
// chose reaches the file at once). Observers are told after the lock is released, on the
// caller's thread. Matching is isSameNetwork, walked in list order.
class WLANStorage : public bedrune::Loggable<WLANStorage>,
                    public bedrune::Observable<WLANStorageObserver>,
                    public std::enable_shared_from_this<WLANStorage> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "WLANStorage";

    // Over the secured file "wlanRecords".
    static std::shared_ptr<WLANStorage> create();
    static std::shared_ptr<WLANStorage> create(std::shared_ptr<WLANRecordStore> store);

    WLANStorage(Private, std::shared_ptr<WLANRecordStore> store);

    // Every known network, in stored order.
    std::vector<std::shared_ptr<WiFiRecord>> records();
    // Sets the rule of every entry that is the network of `record`; observers hear the changed
    // positions (also when none matched); logs "update " and the record.
    void changeRule(const WiFiRecord& record, WiFiRule rule);
    // Removes every entry that is one of the networks; observers hear the removed positions as
    // they were before the call, ascending (also when none matched); logs "delete " and them.
    void deleteRecord(const WiFiRecord& record);
    void deleteRecords(const std::vector<std::shared_ptr<WiFiRecord>>& records);
    // The network just joined: a known one is refreshed (security, and a BSSID or SSID learnt)
    // and keeps its rule and identifier; a new one is appended with `defaultRule`.
    std::shared_ptr<WiFiRecord> record(const std::shared_ptr<WLANRecord>& joined, WiFiRule defaultRule);

private:
    using Records = WLANRecordStore::Records;

    Records readLocked();
    void remove(const Records& keys);
    void tell(const std::vector<int>& updates, const std::vector<int>& insertions, const std::vector<int>& removals);

    const std::shared_ptr<tessary::Cipherer> cipherer_;
    const std::shared_ptr<WLANRecordStore> store_;
    const WLANTranslator translator_{};
    std::mutex mutex_;  // held across each operation's read, change and write
};

}  // namespace skyvet
