#include <benchmark/benchmark.h>

#include "platform/dispatch/DispatchQueue.h"

namespace {

// One block handed to the pool and one sync behind it: the cost of a hop onto a serial queue
// and back, which every confined state pays.
void serialQueueAsyncSyncRoundTrip(benchmark::State& state) {
    auto queue = platform::DispatchQueue::serial("bench.round-trip");
    long counter = 0;
    for (auto _ : state) {
        queue->async([&counter] { ++counter; });
        benchmark::DoNotOptimize(queue->sync([&counter] { return counter; }));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(serialQueueAsyncSyncRoundTrip);
BENCHMARK_MAIN();
