#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/base/Guarded.h"

namespace platform {

// A copy of what a source holds, filled by the first reader that goes to the source. Every
// replacement (the copy forgotten because the source changed, or a value set outright) is
// counted, and a fill from a read begun before a replacement is dropped: it may hold what the
// replacement was about. Any thread may read, fill, set or forget.
template <class T>
class CacheEntry {
public:
    struct Read {
        std::optional<T> value;
        std::uint64_t replacements = 0;  // how many replacements came before the read
    };

    Read read() const {
        return state_.with([](const State& state) { return Read{state.value, state.replacements}; });
    }

    // Kept only when nothing replaced the entry since `before` was read.
    void keep(T value, const Read& before) {
        state_.with([&](State& state) {
            if (state.replacements == before.replacements) state.value = std::move(value);
            return 0;
        });
    }

    void set(T value) { replace(std::optional<T>(std::move(value))); }
    // The next read finds nothing and goes to the source.
    void forget() { replace(std::nullopt); }

private:
    struct State {
        std::optional<T> value;
        std::uint64_t replacements = 0;
    };

    void replace(std::optional<T> value) {
        state_.with([&](State& state) {
            state.value = std::move(value);
            ++state.replacements;
            return 0;
        });
    }

    Guarded<State> state_;
};

}  // namespace platform
