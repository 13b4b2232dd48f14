#include "skyvet/WLANRecordStore.h"

#include "tessary/SecuredApplicationSupportStorage.h"

namespace skyvet {

namespace {

class SecuredWLANRecordStore : public WLANRecordStore {
public:
    std::optional<Records> read() override { return storage_.read(); }
    void write(const Records& records) override { storage_.write(records); }

private:
    tessary::SecuredApplicationSupportStorage<Records> storage_{"wlanRecords"};
};

}  // namespace

std::shared_ptr<WLANRecordStore> WLANRecordStore::secured() { return std::make_shared<SecuredWLANRecordStore>(); }

}  // namespace skyvet
