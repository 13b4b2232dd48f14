#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gorvath/DataProviderFactory.h"
#include "parlon/LocationAddress.h"
#include "parlon/LocationResponse.h"
#include "platform/base/Guarded.h"
#include "platform/error/Error.h"

namespace gorvath {

// Serves the location categories and addresses from their data files, each kept in memory after
// its first successful read until a new file replaces it (a reload stored a download, or the
// backend's events asked for one) and the entry is forgotten. Any thread may read or forget.
class LocationsProvider {
public:
    // One list read from its file. A read that began before the entry was forgotten keeps
    // nothing: it may have deciphered the file that the forgetting was about.
    template <class T>
    class Entry {
    public:
        struct Read {
            std::optional<T> value;
            std::uint64_t forgotten = 0;  // how many times the entry was forgotten before the read
        };
        Read read() const {
            return state_.with([](const State& state) { return Read{state.value, state.forgotten}; });
        }
        // Kept only when the entry was not forgotten since `before` was read.
        void keep(T value, const Read& before) {
            state_.with([&](State& state) {
                if (state.forgotten == before.forgotten) state.value = std::move(value);
                return 0;
            });
        }
        void forget() {
            state_.with([](State& state) {
                state.value.reset();
                ++state.forgotten;
                return 0;
            });
        }

    private:
        struct State {
            std::optional<T> value;
            std::uint64_t forgotten = 0;
        };
        platform::Guarded<State> state_;
    };

    struct Cache {
        Entry<std::shared_ptr<const parlon::LocationResponse>> locations;
        Entry<std::vector<parlon::LocationAddress>> addresses;
        // Forgets both entries.
        void clear() {
            locations.forget();
            addresses.forget();
        }
    };

    LocationsProvider(std::shared_ptr<DataProviderFactory> factory, std::shared_ptr<Cache> cache)
        : dataProviderFactory_(std::move(factory)), cache_(std::move(cache)) {}

    // The cached value, else the file deciphered with the passphrase (which then fills the cache,
    // unless the entry was forgotten meanwhile): its read error, or parsingFileError with the
    // cache untouched.
    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> locationsCategories(
        std::string_view passphrase);
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> locationsAddresses(std::string_view passphrase);

    const std::shared_ptr<Cache>& cache() const { return cache_; }

private:
    const std::shared_ptr<DataProviderFactory> dataProviderFactory_;
    const std::shared_ptr<Cache> cache_;
};

}  // namespace gorvath
