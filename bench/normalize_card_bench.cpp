// Cost of turning the largest reference card decode into its summary: the
// JSON parse of the decoder output, Normalize, and writing the summary.
// Each benchmark also reports the peak heap growth of one run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_util.h"
#include "bench/heap_count.h"

#include "common/json.h"
#include "engine/engine.h"

namespace {

// Times three stages on one sample: JSON text to value, value to summary, summary to JSON. The
// inputs form a chain of function-local statics, text to record to summary, each built on first
// use and then shared. The benchmarks fetch their input before the timed loop, so building it is
// not measured. Each then does one more run under peakMiB, outside the timing.
const char* kSample = KV_SAMPLES_DIR "/reference/se-testcard-gen2.json";

const std::string& sampleText() {
    static const std::string text = [] {
        std::string t;
        kvbench::readFile(kSample, t);
        return t;
    }();
    return text;
}

const kv::Record& sampleRaw() {
    static const kv::Record raw = [] {
        kv::Value v;
        kv::parseJSON(sampleText(), v);
        // Text whose top level is not an object gives an empty Record, so asRecord is reached only
        // when the value holds one.
        return v.isRecord() ? v.asRecord() : kv::Record{};
    }();
    return raw;
}

const kv::Record& sampleSummary() {
    static const kv::Record s = kv::Normalize("card", sampleRaw());
    return s;
}

using kvbench::peakMiB;

bool haveSample(benchmark::State& state) {
    if (!sampleText().empty()) return true;
    // SkipWithError does not leave the benchmark function, so the false result tells the caller to
    // return before its loop.
    state.SkipWithError("reference decode se-testcard-gen2.json not present");
    return false;
}

void BM_ParseCardJSON(benchmark::State& state) {
    if (!haveSample(state)) return;
    const std::string& text = sampleText();
    for (auto _ : state) {
        // A fresh value for each pass, so its destruction falls inside the timing as well.
        kv::Value v;
        benchmark::DoNotOptimize(kv::parseJSON(text, v));
    }
    state.counters["peak_heap_MiB"] = peakMiB([&] {
        kv::Value v;
        kv::parseJSON(text, v);
    });
    // Gives the library the total input read, from which it reports throughput: 10 iterations over
    // 2 MB count as 20 MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_NormalizeCard(benchmark::State& state) {
    if (!haveSample(state)) return;
    const kv::Record& raw = sampleRaw();
    for (auto _ : state) {
        kv::Record s = kv::Normalize("card", raw);
        benchmark::DoNotOptimize(s);
    }
    state.counters["peak_heap_MiB"] = peakMiB([&] { kv::Record s = kv::Normalize("card", raw); });
}

void BM_SerializeSummary(benchmark::State& state) {
    if (!haveSample(state)) return;
    // Wrapped in a Value ahead of the loop, so that the conversion is not timed with toJSON.
    const kv::Value summary(sampleSummary());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = kv::toJSON(summary);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["peak_heap_MiB"] = peakMiB([&] { std::string out = kv::toJSON(summary); });
    // Output size of the last pass; 2048 bytes show as 2.
    state.counters["json_KiB"] = double(bytes) / 1024.0;
}

}  // namespace

BENCHMARK(BM_ParseCardJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeSummary)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
