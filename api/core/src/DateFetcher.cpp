/*
 * Makes one date executor for each URL, in the given order. A URL whose executor cannot be made is
 * left out without an error.
 */
#include "parlon/DateFetcher.h"

namespace parlon {

std::shared_ptr<DateFetcher> DateFetcher::create(const std::vector<std::string>& urls) {
    return std::make_shared<DateFetcher>(Private(), urls);
}

DateFetcher::DateFetcher(Private, const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        if (auto executor = DateExecutor::create(url)) executors_.push_back(std::move(*executor));
    }
}

}  // namespace parlon
