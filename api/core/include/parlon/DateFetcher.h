#pragma once

#include <memory>
#include <string>
#include <vector>

#include "parlon/DateExecutor.h"

namespace parlon {

// One date executor per time source, in the list's order. A text that is not an http(s) URL
// is left out, as an unreachable source would count for nothing.
class DateFetcher {
protected:
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<DateFetcher> create(const std::vector<std::string>& urls);

    DateFetcher(Private, const std::vector<std::string>& urls);
    DateFetcher(const DateFetcher&) = delete;
    DateFetcher& operator=(const DateFetcher&) = delete;
    virtual ~DateFetcher() = default;

    const std::vector<std::shared_ptr<DateExecutor>>& executors() const { return executors_; }

private:
    std::vector<std::shared_ptr<DateExecutor>> executors_;
};

}  // namespace parlon
