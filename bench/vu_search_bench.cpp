// Whole unit downloads of up to 20 MiB that make the reader search for
// transfers: files made of transfer starts (refused), random bytes after a
// transfer start (refused), days that overrun the file between empty speed
// transfers (refused), 76 01 followed by nothing but 0x00 or 0xFF up to
// 100 MB (refused: nothing to read), and a sample repeated to 20 MiB (decoded
// and serialised). Each must decode or fail in well under a second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench/bench_util.h"
#include "common/json.h"
#include "decoder/decode.h"

namespace {

using kvbench::Bytes;

constexpr size_t k20MiB = size_t(20) << 20;

Bytes repeated(const Bytes& pattern, size_t size) {
    Bytes b;
    b.reserve(size);
    while (b.size() < size) b.insert(b.end(), pattern.begin(), pattern.end());
    b.resize(size);
    return b;
}

Bytes randomAfter(uint8_t trep, size_t size) {
    std::mt19937 gen(29);
    Bytes b(size);
    for (uint8_t& x : b) x = uint8_t(gen());
    b[0] = 0x76;
    b[1] = trep;
    return b;
}

// Random bytes with a known transfer start every third byte.
Bytes denseStarts(size_t size) {
    Bytes b = randomAfter(0x01, size);
    const uint8_t treps[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x21, 0x22, 0x24, 0x31, 0x32, 0x33, 0x35};
    for (size_t i = 3; i + 1 < size; i += 3) {
        b[i] = 0x76;
        b[i + 1] = treps[(i / 3) % std::size(treps)];
    }
    return b;
}

// A day whose card insertions run past the end, then an empty speed
// transfer, over and over.
Bytes overrunningDays(size_t size) {
    Bytes pair = {0x76, 0x02, 0x65, 0xE5, 0x68, 0x68, 0x00, 0x00, 0x01, 0xFF, 0xFF};
    pair.insert(pair.end(), 200, ' ');
    pair.insert(pair.end(), {0x76, 0x04, 0x00, 0x00});
    pair.insert(pair.end(), 128, 0x00);
    return repeated(pair, size);
}

// Decodes (and on success serialises) once per iteration; a refusal is the
// expected outcome for garbage and counted, not an error.
void run(benchmark::State& state, const Bytes& in) {
    const ddd::sig::RootKeys noKeys;
    bool ok = false;
    size_t json = 0;
    for (auto _ : state) {
        ddd::Log log(false);
        kv::Record out;
        ok = ddd::decodeVu(in, out, log, noKeys);
        if (ok) json = kv::toJSON(kv::Value(std::move(out))).size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["decoded"] = ok ? 1 : 0;
    state.counters["json_bytes"] = double(json);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void pairs(benchmark::State& state) {
    run(state, repeated({0x76, uint8_t(state.range(0))}, k20MiB));
}

void randomAfterOverview(benchmark::State& state) { run(state, randomAfter(0x01, k20MiB)); }
void dense(benchmark::State& state) { run(state, denseStarts(k20MiB)); }
void overrunning(benchmark::State& state) { run(state, overrunningDays(k20MiB)); }

// 76 01 and then only the filler byte: an overview of blanks and padding.
void filler(benchmark::State& state) {
    Bytes b(size_t(state.range(1)), uint8_t(state.range(0)));
    b[0] = 0x76;
    b[1] = 0x01;
    run(state, b);
}

void sampleRepeated(benchmark::State& state, const char* name) {
    Bytes sample;
    if (!kvbench::readSample(state, std::string(KV_SAMPLES_DIR) + "/vu/" + name + ".ddd", sample)) return;
    run(state, repeated(sample, k20MiB));
}

}  // namespace

BENCHMARK(pairs)->ArgName("76_xx")->DenseRange(0x01, 0x05)->Arg(0x21)->Arg(0x24)->Arg(0x31)->Arg(0x32)->Arg(0x35)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(randomAfterOverview)->Unit(benchmark::kMillisecond);
BENCHMARK(dense)->Unit(benchmark::kMillisecond);
BENCHMARK(overrunning)->Unit(benchmark::kMillisecond);
BENCHMARK(filler)
    ->ArgNames({"byte", "size"})
    ->ArgsProduct({{0x00, 0xFF}, {100 << 10, 20 << 20, 100000000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sampleRepeated, gen1, "es-vu-gen1-5104JNL")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sampleRepeated, gen2v2, "pl-vu-gen2v2")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
