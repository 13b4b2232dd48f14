#include <benchmark/benchmark.h>

#include <string>

#include "platform/error/Error.h"
#include "platform/reports/Redactor.h"
#include "tavrin/Watchman.h"

namespace {

// The answer of a plain-HTTP time check whose "Date" does not read and which carries one header
// field of `state.range(0)` bytes, as the time check hands it to the exception handler: its
// footprint is built, bounded, redacted and kept (the file's write is left out, one per burst).
void timeCheckFootprint(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    auto storage = tavrin::FootprintStorage::create(std::nullopt, platform::Redactor("/home/al"));
    const auto watchman = tavrin::Watchman::create(storage);
    const platform::Error error("NSCocoaErrorDomain", 4864, "The data couldn't be read because it isn't in the correct format.");
    const parlon::ExceptionHandling::UserInfo info{
        {"data", {{"Date", "yesterday at noon"}, {"X-Padding", std::string(length, 'p')}}}};
    for (auto _ : state) {
        watchman->handle(error, info);
        benchmark::DoNotOptimize(storage->footprints());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

// The redactor alone over a text of that length that looks like an answer's headers.
void redactLongText(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    std::string text;
    while (text.size() < length) text += "X-Trace: 203.0.113.7 jo@mail.example.org https://h/p?q=1 abcdefghij ";
    text.resize(length);
    const platform::Redactor redactor("/home/al");
    for (auto _ : state) benchmark::DoNotOptimize(redactor.redact(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

}  // namespace

BENCHMARK(timeCheckFootprint)->Arg(40 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(redactLongText)->Arg(40 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
