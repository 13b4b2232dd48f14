#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace codrel {

// The body bytes received so far for one data task of a session delegate. Confined to its
// delegate, which guards it.
class ResultDataInfoStore {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<ResultDataInfoStore> create(std::uint64_t taskIdentifier) {
        return std::make_shared<ResultDataInfoStore>(Private(), taskIdentifier);
    }
    ResultDataInfoStore(Private, std::uint64_t taskIdentifier) : taskIdentifier_(taskIdentifier) {}

    std::uint64_t taskIdentifier() const { return taskIdentifier_; }
    const std::vector<std::uint8_t>& data() const { return data_; }
    void append(const std::vector<std::uint8_t>& bytes) {
        data_.insert(data_.end(), bytes.begin(), bytes.end());
    }

private:
    const std::uint64_t taskIdentifier_;
    std::vector<std::uint8_t> data_;
};

}  // namespace codrel
