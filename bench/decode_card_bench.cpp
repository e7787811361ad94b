// In-process decode time of each sample card download (read once, decoded
// and serialised per iteration). Samples that are absent are skipped.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "decoder/decode.h"
#include "engine/json.h"

namespace {

const char* kSamples[] = {"se-testcard-gen2", "testcard-gen1-musterfrau", "es-card-gen1-2022",
                          "es-card-gen1-2007", "rus-card-gen1-aetr", "rus-national-card-nonstandard"};

void decodeSample(benchmark::State& state, std::string path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        state.SkipWithError("sample not available");
        return;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t jsonBytes = 0;
    for (auto _ : state) {
        ddd::Log log(false);
        kv::Record out;
        if (!ddd::decodeCard(bytes, out, log)) {
            state.SkipWithError("decode failed");
            return;
        }
        const std::string json = kv::toJSON(kv::Value(std::move(out)));
        jsonBytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["json_bytes"] = double(jsonBytes);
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
