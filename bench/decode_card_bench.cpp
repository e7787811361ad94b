// In-process decode time of each sample card download (read once, decoded
// and serialised per iteration). Samples that are absent are skipped.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "decoder/decode.h"

namespace {

const char* kSamples[] = {"se-testcard-gen2", "testcard-gen1-musterfrau", "es-card-gen1-2022",
                          "es-card-gen1-2007", "rus-card-gen1-aetr", "rus-national-card-nonstandard"};

void decodeSample(benchmark::State& state, std::string path) {
    kvbench::Bytes bytes;
    if (!kvbench::readSample(state, path, bytes)) return;
    // Without root keys (the signature checks have a benchmark of their own).
    kvbench::decodeEachIteration(state, bytes, [](const kvbench::Bytes& in, kv::Record& out, ddd::Log& log) {
        return ddd::decodeCard(in, out, log);
    });
}

struct Register {
    Register() {
        for (const char* s : kSamples) {
            const std::string path = std::string(KV_SAMPLES_DIR) + "/card/" + s + ".ddd";
            if (!std::filesystem::exists(path)) continue;
            benchmark::RegisterBenchmark((std::string("DecodeCard/") + s).c_str(), decodeSample, path)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
} registerSamples;

}  // namespace

BENCHMARK_MAIN();
