// The whole unit summary (Normalize, which ends with AnalyzeVU) and the
// analysis alone, on the largest sample unit download and on a synthetic
// year of a Gen2 v2 unit shared by two drivers, with detailed speed for
// every driving minute. The download is decoded once; each iteration
// builds the summary from the decoder's output. Memory is counted on the
// heap (operator new and delete of this program): heap_before_MB is what is
// live before the iterations (decoder output and test data), peak_extra_MB
// the largest amount live on top of that during one iteration (for
// AnalyzeVU: on top of the summary it is given).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/heap_count.h"
#include "common/instant.h"
#include "common/json.h"
#include "decoder/decode.h"
#include "engine/analysis/analyze.h"
#include "engine/core/field_decoders.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"

namespace {

using kvbench::Bytes;
using kvbench::gLive;
using kvbench::gPeak;
using kvbench::startPeak;

// The largest sample unit download.
const char kLargestSample[] = "es-vu-gen1-5104JNL";

std::string isoDay(int n, int minute) {  // 2023-01-02 (a Monday) + n days
    kv::Instant t = *kv::parseTS("2023-01-02T00:00:00Z") + kv::minute(int64_t(n) * 1440 + minute);
    return kv::iso(t);
}

kv::Value change(int min, const char* act, bool card = true) {
    return kv::Record{{"min", min}, {"act", act}, {"card", card}};
}

kv::Value card(const char* number) { return kv::Record{{"type", 1}, {"nation", 7}, {"number", number}}; }

// 365 days; on weekdays 9 hours of driving by one of two drivers (they take
// alternate weeks), the first drive of each Monday moved without a card for
// 10 minutes. The speed blocks of the driving minutes go into detailed-speed
// transfers of at most 60000 blocks each.
Bytes yearOfUnit() {
    const kv::Value a = card("BG00000012345600"), b = card("BG00000065432100");
    kv::List days;
    std::vector<kv::List> speedChunks(1);
    for (int n = 0; n < 365; ++n) {
        const std::string date = isoDay(n, 0).substr(0, 10);
        if (n % 7 >= 5) {
            days.push_back(kv::Record{{"date", date}, {"odometer", 1000 + n * 500}, {"changes", kv::List{change(0, "rest", false)}}});
            continue;
        }
        kv::List changes{change(0, "rest", false), change(350, "drive", false), change(360, "work"),
                         change(380, "drive"), change(650, "rest"), change(695, "drive"), change(965, "work"),
                         change(985, "rest", false)};
        kvbench::addDrivingSpeeds(speedChunks, [n](int m) { return isoDay(n, m); });
        const bool first = (n / 7) % 2 == 0;
        kv::List iw{kv::Record{{"surname", first ? "Ivanov" : "Petrov"}, {"card", first ? a : b},
                               {"inserted", isoDay(n, 360)}, {"withdrawn", isoDay(n, 985)},
                               {"odometer_in", 1000 + n * 500}}};
        kv::List places{kv::Record{{"card", first ? a : b}, {"time", isoDay(n, 360)}, {"type", 0}, {"country", 7}},
                        kv::Record{{"card", first ? a : b}, {"time", isoDay(n, 985)}, {"type", 1}, {"country", 7}}};
        days.push_back(kv::Record{{"date", date}, {"odometer", 1000 + n * 500}, {"changes", changes},
                                  {"card_iw", iw}, {"places", places}});
    }
    return kvbench::unitDownload(days, speedChunks);
}

bool decode(const Bytes& bytes, kv::Record& raw) {
    ddd::Log log(false);
    return ddd::decodeVu(bytes, raw, log);
}

// What one summary holds, kept so that the summary itself can go.
struct Counts {
    double days = 0, drivers = 0, speedBlocks = 0, warnings = 0;
    explicit Counts(const kv::Record& s = {})
        : days(double(kv::orList(s.at("days")).size())),
          drivers(double(kv::orList(s.at("drivers")).size())),
          speedBlocks(double(kv::orList(s.at("detailed_speed")).size())),
          warnings(double(kv::orList(s.at("warnings")).size())) {}
};

void counters(benchmark::State& state, const Counts& c, size_t before, size_t extra) {
    state.counters["heap_before_MB"] = kvbench::mib(before);
    state.counters["peak_extra_MB"] = kvbench::mib(extra);
    state.counters["days"] = c.days;
    state.counters["drivers"] = c.drivers;
    state.counters["speed_blocks"] = c.speedBlocks;
    state.counters["warnings"] = c.warnings;
}

// Normalize of a decoded download: every section and the analysis.
void normalizeRaw(benchmark::State& state, const kv::Record& raw) {
    const size_t base = gLive.load();
    size_t extra = 0;
    Counts c;
    for (auto _ : state) {
        const size_t before = startPeak();
        kv::Record s = kv::Normalize("vu", raw);
        benchmark::DoNotOptimize(s);
        extra = std::max(extra, gPeak.load() - before);
        c = Counts(s);
    }
    counters(state, c, base, extra);
}

// AnalyzeVU alone, on a copy of a finished summary without its analysis.
void analyzeSummary(benchmark::State& state, const kv::Record& raw) {
    kv::Record summary = kv::Normalize("vu", raw);
    for (const char* key : {"work_periods", "drivers", "rest_report", "time_report"}) summary.erase(key);
    const size_t base = gLive.load();
    size_t extra = 0;
    Counts c;
    for (auto _ : state) {
        state.PauseTiming();
        kv::Record s = summary;
        const size_t before = startPeak();
        state.ResumeTiming();
        kv::AnalyzeVU(s);
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        extra = std::max(extra, gPeak.load() - before);
        c = Counts(s);
        s = kv::Record{};
        state.ResumeTiming();
    }
    counters(state, c, base, extra);
}

const kv::Record* sampleRaw() {
    static kv::Record raw;
    static bool ok = [] {
        Bytes bytes;
        if (!kvbench::readFile(std::string(KV_SAMPLES_DIR) + "/vu/" + kLargestSample + ".ddd", bytes)) return false;
        return decode(bytes, raw);
    }();
    return ok ? &raw : nullptr;
}

const kv::Record* yearRaw() {
    static kv::Record raw;
    static bool ok = [] {
        const Bytes bytes = yearOfUnit();
        return !bytes.empty() && decode(bytes, raw);
    }();
    return ok ? &raw : nullptr;
}

template <void (*Run)(benchmark::State&, const kv::Record&), const kv::Record* (*Raw)()>
void bench(benchmark::State& state) {
    const kv::Record* raw = Raw();
    if (!raw) {
        state.SkipWithError("download not available or not decodable");
        return;
    }
    Run(state, *raw);
}

}  // namespace

BENCHMARK(bench<normalizeRaw, sampleRaw>)->Name("NormalizeVU/es-vu-gen1-5104JNL")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(bench<analyzeSummary, sampleRaw>)->Name("AnalyzeVU/es-vu-gen1-5104JNL")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(bench<normalizeRaw, yearRaw>)->Name("NormalizeVU/synthetic-year-gen2v2-speed")->Unit(benchmark::kMillisecond)
    ->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(bench<analyzeSummary, yearRaw>)->Name("AnalyzeVU/synthetic-year-gen2v2-speed")->Unit(benchmark::kMillisecond)
    ->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
