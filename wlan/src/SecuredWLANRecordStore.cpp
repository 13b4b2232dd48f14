#include "skyvet/WLANRecordStore.h"

#include <cstdint>
#include <mutex>
#include <string_view>

#include "WLANRecordListText.h"
#include "bedrune/Loggable.h"
#include "tessary/SecuredStorageFile.h"

namespace skyvet {

namespace {

// The secured file, read entry by entry (see WLANRecordListText). The list last written or loaded
// stays in memory, so that every read hands out the same record objects; the entries that did
// not read stay with it and are written back with every write.
class SecuredWLANRecordStore : public WLANRecordStore, public bedrune::Loggable<SecuredWLANRecordStore> {
public:
    static constexpr std::string_view kTypeName = "WLANRecordStore";

    std::optional<Records> read() override {
        std::lock_guard lock(mutex_);
        if (!settled_) load();
        return records_;
    }

    void write(const Records& records) override {
        std::optional<std::string> text;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex_);
            records_ = records;
            settled_ = true;
            text = WLANRecordListText{records, unreadable_}.encode();
            generation = ++generation_;
        }
        if (!text) {
            log("Cannot encode the list of " + file_.fileName() + "; nothing written");
            return;
        }
        file_.store(tessary::SecuredStorageFile::Bytes(text->begin(), text->end()), generation);
    }

private:
    // A load that could not reach the file or its key leaves the store unsettled, so that a later
    // read tries again (a keyring unlocked meanwhile, say).
    void load() {
        auto loaded = file_.load();
        records_.reset();
        unreadable_.clear();
        switch (loaded.status) {
            case tessary::SecuredStorageFile::LoadStatus::unavailable:
                return;
            case tessary::SecuredStorageFile::LoadStatus::loaded: {
                const std::string_view text(reinterpret_cast<const char*>(loaded.plaintext.data()),
                                            loaded.plaintext.size());
                auto list = WLANRecordListText::decode(text);
                if (!list) {
                    log("Cannot decode the list of " + file_.fileName());
                    break;
                }
                for (const auto& entry : list->unreadable) {
                    log("Cannot read entry " + std::to_string(entry.position) + " of " + file_.fileName() +
                        " (" + entry.why + "); it is kept as it is");
                }
                records_ = std::move(list->records);
                unreadable_ = std::move(list->unreadable);
                break;
            }
            case tessary::SecuredStorageFile::LoadStatus::absent:
            case tessary::SecuredStorageFile::LoadStatus::unreadable:
                break;
        }
        settled_ = true;
    }

    tessary::SecuredStorageFile file_{"wlanRecords"};
    std::mutex mutex_;
    bool settled_ = false;
    std::optional<Records> records_;
    std::vector<WLANRecordListText::Unreadable> unreadable_;
    std::uint64_t generation_ = 0;
};

}  // namespace

std::shared_ptr<WLANRecordStore> WLANRecordStore::secured() { return std::make_shared<SecuredWLANRecordStore>(); }

}  // namespace skyvet
