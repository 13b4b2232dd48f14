#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parlon/LocationAccess.h"
#include "parlon/LocationResponse.h"
#include "placora/FavoriteLocationsManagement.h"
#include "placora/LocationsProvider.h"
#include "platform/error/Error.h"

namespace placora::testing {

inline parlon::Region region(std::string id, std::string code) {
    return parlon::Region{.name = "Name " + id,
                          .region = std::move(code),
                          .countryCode = "CC",
                          .id = std::move(id),
                          .phrases = {},
                          .type = 0,
                          .via = "",
                          .target = ""};
}

inline platform::Error providerError() {
    return platform::Error("Fake.Provider", 1, "cannot read the data file");
}

// A provider that serves the catalogue and addresses the test sets, counting the reads and
// recording the reloads asked for.
class FakeLocationsProvider : public placora::LocationsProvider {
public:
    void setRegions(std::vector<parlon::Region> regions) {
        setCatalogue(parlon::LocationResponse::create({}, {}, std::move(regions), {}));
    }
    void setCatalogue(std::shared_ptr<const parlon::LocationResponse> catalogue) {
        std::lock_guard lock(mutex_);
        catalogue_ = std::move(catalogue);
    }
    // None makes the read fail.
    void setAddresses(std::optional<std::vector<parlon::LocationAddress>> addresses) {
        std::lock_guard lock(mutex_);
        addresses_ = std::move(addresses);
    }

    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> fetchLocationsCategories()
        override {
        ++catalogueReads;
        std::lock_guard lock(mutex_);
        if (!catalogue_) return std::unexpected(providerError());
        return catalogue_;
    }
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> fetchLocationsAddresses() override {
        ++addressReads;
        std::expected<std::vector<parlon::LocationAddress>, platform::Error> read =
            std::unexpected(providerError());
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            if (addresses_) read = *addresses_;
            hook = std::exchange(nextAddressReadHook_, nullptr);
        }
        if (hook) hook();
        return read;
    }
    // Runs once, in the next address read, after the list was read and before it is returned:
    // what happens there comes between a caller's fetch and its use of the list.
    void duringNextAddressRead(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        nextAddressReadHook_ = std::move(hook);
    }

    void reloadConfigs(ReloadCompletion completion) override { reloaded("configs", std::move(completion)); }
    void reloadLocationsCategories(ReloadCompletion completion) override {
        reloaded("categories", std::move(completion));
    }
    void reloadLocationsAddress(ReloadCompletion completion) override {
        reloaded("addresses", std::move(completion));
    }

    void setChangeHandler(ChangeHandler handler) override {
        std::lock_guard lock(mutex_);
        changeHandler_ = std::move(handler);
    }
    // What the real provider does when it stored a list or the backend had them reloaded.
    void announceChange() {
        ChangeHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = changeHandler_;
        }
        if (handler) handler();
    }

    std::vector<std::string> reloads() const {
        std::lock_guard lock(mutex_);
        return reloads_;
    }

    std::atomic<int> catalogueReads{0};
    std::atomic<int> addressReads{0};

private:
    void reloaded(std::string what, ReloadCompletion completion) {
        {
            std::lock_guard lock(mutex_);
            reloads_.push_back(what);
        }
        // Every reload stores its file; a stored location list is announced, as the real one does.
        if (what != "configs") announceChange();
        if (completion) completion(true);
    }

    mutable std::mutex mutex_;
    std::shared_ptr<const parlon::LocationResponse> catalogue_;
    std::optional<std::vector<parlon::LocationAddress>> addresses_ = std::vector<parlon::LocationAddress>{};
    std::vector<std::string> reloads_;
    ChangeHandler changeHandler_;
    std::function<void()> nextAddressReadHook_;
};

// The backend client's location operations: the optimal-location answer is held until the test
// gives it; the other operations are not used by the module and fail at once.
class FakeLocationAccess : public parlon::LocationAccess {
public:
    using OptimalCompletion = parlon::AccessCompletion<parlon::Region>;

    parlon::RequestId fetchOptimalLocation(OptimalCompletion completion) override {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(completion));
        return parlon::RequestId::next();
    }

    // Answers every held request.
    void answer(const parlon::NetworkEngineTypes::Result<parlon::Region>& result) {
        std::vector<OptimalCompletion> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(pending_);
        }
        for (auto& completion : pending) completion(result);
    }

    std::size_t pendingCount() const {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

    parlon::RequestId fetchLocations(
        parlon::AccessCompletion<std::vector<parlon::Location>> completion) override {
        return unused(std::move(completion));
    }
    parlon::RequestId fetchLocationsCategories(
        parlon::AccessCompletion<std::shared_ptr<const parlon::LocationResponse>> completion) override {
        return unused(std::move(completion));
    }
    parlon::RequestId locationsLastChange(
        parlon::AccessCompletion<parlon::LocationTimestamp> completion) override {
        return unused(std::move(completion));
    }
    parlon::RequestId fetchLocationsAddress(
        parlon::AccessCompletion<std::vector<parlon::LocationAddress>> completion) override {
        return unused(std::move(completion));
    }
    void cancel(parlon::RequestId) override {}

private:
    template <class T>
    static parlon::RequestId unused(parlon::AccessCompletion<T> completion) {
        if (completion) completion(std::unexpected(std::vector<platform::Error>{providerError()}));
        return parlon::RequestId::next();
    }

    mutable std::mutex mutex_;
    std::vector<OptimalCompletion> pending_;
};

// Favourites for tests that do not look at them: none, and a marking keeps nothing.
class NoFavorites : public placora::FavoriteLocationsManagement {
public:
    void markRegions(bool, const std::vector<std::string>&) override {}
    bool isFavoriteRegion(const std::string&) override { return false; }
};

}  // namespace placora::testing
