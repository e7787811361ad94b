// In-process decode time of each sample with the European root keys (every
// signature checked) and without (nothing checked); the difference is what
// the checks cost. The keys are read once, as dddparser reads them once per
// process. Samples or keys that are absent are skipped.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_util.h"
#include "decoder/decode.h"
#include "decoder/trust.h"

namespace {

using kvbench::Bytes;

const char* kSamples[] = {"card/es-card-gen1-2022", "card/se-testcard-gen2", "vu/es-vu-gen1-5104JNL",
                          "vu/pl-vu-gen2v2"};

const ddd::sig::RootKeys& keys() {
    static const ddd::sig::RootKeys k = [] {
        ddd::Log log(false);
        return ddd::sig::loadRootKeys(KV_KEYS_DIR, log);
    }();
    return k;
}

void decodeSample(benchmark::State& state, const std::string& name, bool withKeys) {
    Bytes bytes;
    if (!kvbench::readSample(state, std::string(KV_SAMPLES_DIR) + "/" + name + ".ddd", bytes)) return;
    if (withKeys && keys().empty()) {
        state.SkipWithError("root keys not available");
        return;
    }
    const ddd::sig::RootKeys none;
    const ddd::sig::RootKeys& k = withKeys ? keys() : none;
    const bool card = name.rfind("card/", 0) == 0;
    kvbench::decodeEachIteration(state, bytes, [&](const Bytes& in, kv::Record& out, ddd::Log& log) {
        return card ? ddd::decodeCard(in, out, log, k) : ddd::decodeVu(in, out, log, k);
    });
}

void BM_LoadRootKeys(benchmark::State& state) {
    for (auto _ : state) {
        ddd::Log log(false);
        benchmark::DoNotOptimize(ddd::sig::loadRootKeys(KV_KEYS_DIR, log));
    }
}
BENCHMARK(BM_LoadRootKeys)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    for (const char* s : kSamples)
        for (bool withKeys : {true, false})
            benchmark::RegisterBenchmark((std::string("BM_Decode/") + s + (withKeys ? "/keys" : "/no_keys")).c_str(),
                                         [s, withKeys](benchmark::State& st) { decodeSample(st, s, withKeys); })
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
