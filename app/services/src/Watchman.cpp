/*
 * Turns errors and informational events into footprints and hands the stored footprints over as a
 * crash report attachment. Errors enter through handle, which passes them to ErrorsTracking, and
 * record and addInfo write to the shared FootprintStorage. attachmentsForCrashReport reads that
 * storage and empties it.
 */
#include "tavrin/Watchman.h"

#include "bedrune/Folder.h"

namespace tavrin {
namespace {

std::optional<FootprintStorage::Data> footprintData(
    const std::optional<tessary::ErrorsTracking::Data>& data) {
    if (!data) return std::nullopt;
    return FootprintStorage::Data(data->begin(), data->end());
}

}  // namespace

std::shared_ptr<Watchman> Watchman::shared() {
    static const std::shared_ptr<Watchman> instance = [] {
        std::optional<std::filesystem::path> file;
        // Without a data directory the path stays empty and the storage keeps its footprints in
        // memory.
        if (auto folder = bedrune::Folder::applicationDataDirectory()) file = *folder / "footprints";
        return create(FootprintStorage::create(std::move(file)));
    }();
    return instance;
}

std::shared_ptr<Watchman> Watchman::create(std::shared_ptr<FootprintStorage> footprintStorage) {
    return std::make_shared<Watchman>(Private{}, std::move(footprintStorage));
}

Watchman::Watchman(Private, std::shared_ptr<FootprintStorage> footprintStorage)
    : footprintStorage_(std::move(footprintStorage)) {}

void Watchman::handle(const platform::Error& error, const UserInfo& userInfo) {
    Data data;
    for (const auto& [key, value] : userInfo)
        data.emplace(key, value.is_string() ? value.get<std::string>() : value.dump());
    tessary::ErrorsTracking::handle(error, data);
}

// The qualified name matters: a plain handle(error) would call this method again without end.
void Watchman::handle(const platform::Error& error) { tessary::ErrorsTracking::handle(error); }

void Watchman::record(const platform::Error& error, const std::optional<Data>& data) {
    // The text is the domain and the description; the error's numeric code is not part of it.
    footprintStorage_->add(error.domain() + " " + error.description(), ApplicationTraceCategory::error,
                           footprintData(data));
}

void Watchman::addInfo(const std::string& text, tessary::EventCategory category,
                       const std::optional<Data>& data) {
    footprintStorage_->add(text, category, footprintData(data));
}

std::vector<platform::CrashAttachment> Watchman::attachmentsForCrashReport() {
    const std::optional<std::string> text = footprintStorage_->read();
    // Cleared after reading, so the same footprints are not attached to two reports.
    footprintStorage_->clear();
    if (!text || text->empty()) return {};
    return {{kAttachmentName, *text}};
}

}  // namespace tavrin
