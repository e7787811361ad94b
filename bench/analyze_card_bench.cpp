// Cost of the whole card summary with its analysis (Normalize, which ends
// with AnalyzeCard), of AnalyzeCard alone, and of parsing the decoder JSON
// of the same download, for the largest sample card and for a synthetic
// card holding a full year of dense activity (a change every 20 minutes for
// 16 hours a day). Each benchmark also reports the peak heap growth of one
// run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/heap_count.h"
#include "common/instant.h"
#include "common/json.h"
#include "decoder/decode.h"
#include "decoder/synth/card_writer.h"
#include "engine/analysis/analyze.h"
#include "engine/core/field_decoders.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"

namespace {

using kvbench::peakMiB;

// One decoded download: the decoder's output and its JSON text.
struct Download {
    std::string name;
    kv::Record raw;
    std::string json;
    size_t bytes = 0;
    bool ok = false;
};

Download decoded(const std::string& name, const std::vector<uint8_t>& bytes) {
    Download d;
    d.name = name;
    d.bytes = bytes.size();
    ddd::Log log(false);
    d.ok = !bytes.empty() && ddd::decodeCard(bytes, d.raw, log);
    if (d.ok) d.json = kv::toJSON(kv::Value(d.raw));
    return d;
}

const Download& largestSample() {
    static const Download d = [] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::path(KV_SAMPLES_DIR) / "card";
        fs::path best;
        uintmax_t size = 0;
        std::error_code ec;
        if (fs::is_directory(dir, ec))
            for (const auto& e : fs::directory_iterator(dir, ec))
                if (e.path().extension() == ".ddd" && e.file_size() > size) {
                    size = e.file_size();
                    best = e.path();
                }
        if (best.empty()) return Download{};
        kvbench::Bytes bytes;
        kvbench::readFile(best.string(), bytes);
        return decoded(best.filename().string(), bytes);
    }();
    return d;
}

// A second-generation card with 365 days from 2023-01-02: 16 hours of
// 20-minute stretches cycling through driving, work, availability and short
// rests, then 8 hours of rest with the card out, entered manually; a begin
// and an end place entry each day of the last 56 (what the card's 112 place
// records hold).
kv::Value denseYearDescription() {
    static const char* cycle[] = {"drive", "drive", "work", "drive", "avail", "drive", "rest", "drive", "work"};
    const kv::Instant first = *kv::parseTS("2023-01-02");
    kv::List days, places;
    for (int d = 0; d < 365; ++d) {
        const kv::Instant base = first + kv::minute(int64_t(d) * 1440);
        kv::List ch;
        for (int i = 0; i < 48; ++i) ch.push_back(kv::Record{{"min", i * 20}, {"act", cycle[(i + d) % 9]}});
        ch.push_back(kv::Record{{"min", 960}, {"act", "rest"}, {"card", false}, {"team", true}});
        days.push_back(kv::Record{{"date", kv::dateISO(base)}, {"distance", 700}, {"changes", ch}});
        if (d < 365 - 56) continue;
        places.push_back(kv::Record{{"time", kv::iso(base)}, {"type", 0}, {"country", 7}});
        places.push_back(kv::Record{{"time", kv::iso(base + kv::minute(960))}, {"type", 1}, {"country", 7}});
    }
    kv::Record card{{"number", "BG00000012345600"}, {"nation", 7}, {"issue", "2022-05-10T09:00:00Z"},
                    {"validity_begin", "2022-05-10T00:00:00Z"}, {"expiry", "2027-05-09T23:59:59Z"}};
    kv::Record holder{{"surname", "ИВАНОВ"}, {"first_names", "ГЕОРГИ"}, {"birth_date", "1980-03-05"}};
    return kv::Record{{"generation", 2}, {"ring_size", 65530}, {"card", card}, {"holder", holder},
                      {"days", days}, {"places", places}};
}

const Download& denseYear() {
    static const Download d = [] {
        std::vector<uint8_t> bytes;
        std::string err;
        if (!synth::writeCard(denseYearDescription(), bytes, err)) {
            std::fprintf(stderr, "synthetic card: %s\n", err.c_str());
            bytes.clear();
        }
        return decoded("dense year", bytes);
    }();
    return d;
}

bool usable(benchmark::State& state, const Download& d) {
    if (d.ok) return true;
    state.SkipWithError("download not available (sample folder absent or synthetic card failed)");
    return false;
}

void counters(benchmark::State& state, const Download& d, const kv::Record& summary) {
    state.counters["file_KiB"] = double(d.bytes) / 1024.0;
    state.counters["json_KiB"] = double(d.json.size()) / 1024.0;
    state.counters["days"] = double(kv::orList(summary.at("days")).size());
    state.counters["violations"] = double(kv::orList(kv::get(summary, "time_report", "violations")).size());
}

void parseJSON(benchmark::State& state, const Download& d) {
    if (!usable(state, d)) return;
    for (auto _ : state) {
        kv::Value v;
        benchmark::DoNotOptimize(kv::parseJSON(d.json, v));
        benchmark::DoNotOptimize(v);
    }
    state.counters["peak_heap_MiB"] = peakMiB([&] {
        kv::Value v;
        kv::parseJSON(d.json, v);
    });
    state.counters["json_KiB"] = double(d.json.size()) / 1024.0;
}

void normalizeAndAnalyze(benchmark::State& state, const Download& d) {
    if (!usable(state, d)) return;
    for (auto _ : state) {
        kv::Record s = kv::Normalize("card", d.raw);
        benchmark::DoNotOptimize(s);
    }
    kv::Record s;
    state.counters["peak_heap_MiB"] = peakMiB([&] { s = kv::Normalize("card", d.raw); });
    counters(state, d, s);
}

// AnalyzeCard replaces its three keys, so it can run again on one summary.
void analyzeOnly(benchmark::State& state, const Download& d) {
    if (!usable(state, d)) return;
    kv::Record s = kv::Normalize("card", d.raw);
    for (auto _ : state) {
        kv::AnalyzeCard(s);
        benchmark::DoNotOptimize(s);
    }
    state.counters["peak_heap_MiB"] = peakMiB([&] { kv::AnalyzeCard(s); });
    counters(state, d, s);
}

void BM_LargestSample_ParseDecoderJSON(benchmark::State& s) { parseJSON(s, largestSample()); }
void BM_LargestSample_NormalizeWithAnalysis(benchmark::State& s) { normalizeAndAnalyze(s, largestSample()); }
void BM_LargestSample_AnalyzeCard(benchmark::State& s) { analyzeOnly(s, largestSample()); }
void BM_DenseYear_ParseDecoderJSON(benchmark::State& s) { parseJSON(s, denseYear()); }
void BM_DenseYear_NormalizeWithAnalysis(benchmark::State& s) { normalizeAndAnalyze(s, denseYear()); }
void BM_DenseYear_AnalyzeCard(benchmark::State& s) { analyzeOnly(s, denseYear()); }

}  // namespace

#define KV_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)
KV_BENCH(BM_LargestSample_ParseDecoderJSON);
KV_BENCH(BM_LargestSample_NormalizeWithAnalysis);
KV_BENCH(BM_LargestSample_AnalyzeCard);
KV_BENCH(BM_DenseYear_ParseDecoderJSON);
KV_BENCH(BM_DenseYear_NormalizeWithAnalysis);
KV_BENCH(BM_DenseYear_AnalyzeCard);
BENCHMARK_MAIN();
