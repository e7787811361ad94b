// In-process decode time of each sample unit download and of a synthetic
// year of a Gen2 v2 unit with detailed speed for every driving minute (read
// or built once, decoded and serialised per iteration). Samples that are
// absent are skipped.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "common/json.h"
#include "decoder/decode.h"

namespace {

using kvbench::Bytes;

const char* kSamples[] = {"es-vu-gen1-5104JNL", "es-vu-gen1-4449KCW-2022", "es-vu-gen1-4449KCW-2023",
                          "pl-vu-gen2v2"};

using kvbench::yearOfUnit;

void decodeBytes(benchmark::State& state, const Bytes& bytes) {
    // Without root keys (the signature checks have a benchmark of their own).
    kvbench::decodeEachIteration(state, bytes, [](const Bytes& in, kv::Record& out, ddd::Log& log) {
        return ddd::decodeVu(in, out, log);
    });
    state.counters["file_bytes"] = double(bytes.size());
}

void decodeSample(benchmark::State& state, std::string path) {
    Bytes bytes;
    if (!kvbench::readSample(state, path, bytes)) return;
    decodeBytes(state, bytes);
}

void decodeYear(benchmark::State& state) {
    static const Bytes year = yearOfUnit();
    if (year.empty()) {
        state.SkipWithError("synthetic year could not be built");
        return;
    }
    decodeBytes(state, year);
}

struct Register {
    Register() {
        for (const char* s : kSamples) {
            const std::string path = std::string(KV_SAMPLES_DIR) + "/vu/" + s + ".ddd";
            if (!std::filesystem::exists(path)) continue;
            benchmark::RegisterBenchmark((std::string("DecodeVu/") + s).c_str(), decodeSample, path)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
        benchmark::RegisterBenchmark("DecodeVu/synthetic-year-gen2v2", decodeYear)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
} registerSamples;

}  // namespace

BENCHMARK_MAIN();
