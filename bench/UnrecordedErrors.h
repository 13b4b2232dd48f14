#pragma once

// An exception tracker for engines built in benchmarks: nothing is reported anywhere.
#include <optional>
#include <string>

#include "tessary/ErrorsTracking.h"

namespace tavrin_bench {

class UnrecordedErrors : public tessary::ErrorsTracking {
public:
    void record(const platform::Error&, const std::optional<Data>&) override {}
    void addInfo(const std::string&, tessary::EventCategory, const std::optional<Data>&) override {}
};

}  // namespace tavrin_bench
