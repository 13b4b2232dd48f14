#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "skyvet/WLANRecord.h"

namespace skyvet {

// Where the list of known networks is kept: read whole, written whole.
class WLANRecordStore {
public:
    using Records = std::vector<std::shared_ptr<WLANRecord>>;

    virtual ~WLANRecordStore() = default;

    // None when nothing is stored or the list cannot be read.
    virtual std::optional<Records> read() = 0;
    virtual void write(const Records& records) = 0;

    // The secured file "wlanRecords" in the application-support folder; a read hands out the
    // very records last written or loaded.
    static std::shared_ptr<WLANRecordStore> secured();
};

}  // namespace skyvet
