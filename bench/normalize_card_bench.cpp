// Cost of turning the largest reference card decode into its summary: the
// JSON parse of the decoder output, Normalize, and writing the summary.
// Each benchmark also reports the peak heap growth of one run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "engine/json.h"

namespace {

std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void noteAlloc(void* p) {
    if (!p) return;
    long long now = gLive.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                    static_cast<long long>(malloc_usable_size(p));
    long long peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

void noteFree(void* p) {
    if (p) gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

}  // namespace

// Replacement global allocation functions that count live heap bytes; they
// pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    noteAlloc(p);
    return p;
}
void operator delete(void* p) noexcept {
    noteFree(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    noteFree(p);
    std::free(p);
}

namespace {

const char* kSample = KV_SAMPLES_DIR "/reference/se-testcard-gen2.json";

const std::string& sampleText() {
    static const std::string text = [] {
        std::ifstream f(kSample, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }();
    return text;
}

const kv::Record& sampleRaw() {
    static const kv::Record raw = [] {
        kv::Value v;
        kv::parseJSON(sampleText(), v);
        return v.isRecord() ? v.asRecord() : kv::Record{};
    }();
    return raw;
}

const kv::Record& sampleSummary() {
    static const kv::Record s = kv::Normalize("card", sampleRaw());
    return s;
}

// Peak heap growth, in MiB, of one call of f.
template <class F>
double peakMiB(F&& f) {
    long long base = gLive.load();
    gPeak.store(base);
    f();
    return double(gPeak.load() - base) / (1024.0 * 1024.0);
}

bool haveSample(benchmark::State& state) {
    if (!sampleText().empty()) return true;
    state.SkipWithError("reference decode se-testcard-gen2.json not present");
    return false;
}

void BM_ParseCardJSON(benchmark::State& state) {
    if (!haveSample(state)) return;
    const std::string& text = sampleText();
    for (auto _ : state) {
        kv::Value v;
        benchmark::DoNotOptimize(kv::parseJSON(text, v));
    }
    state.counters["peak_heap_MiB"] = peakMiB([&] {
        kv::Value v;
        kv::parseJSON(text, v);
    });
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
    const kv::Value summary(sampleSummary());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = kv::toJSON(summary);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["peak_heap_MiB"] = peakMiB([&] { std::string out = kv::toJSON(summary); });
    state.counters["json_KiB"] = double(bytes) / 1024.0;
}

}  // namespace

BENCHMARK(BM_ParseCardJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeSummary)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
