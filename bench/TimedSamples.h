#pragma once

// Steps timed by hand (benchmarks registered with UseManualTime), each sample also kept by name so
// that a benchmark program can print medians against its bars at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavrin_bench {

// Each timed step's milliseconds, by name.
inline std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}

// Times one step for the benchmark's own clock and for the medians under `name`.
inline void timed(benchmark::State& state, const std::string& name, const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    samples()[name].push_back(elapsed.count() * 1e3);
}

inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace tavrin_bench
