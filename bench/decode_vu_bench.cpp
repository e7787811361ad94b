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
#include "decoder/decode.h"
#include "engine/json.h"

namespace {

using kvbench::Bytes;

const char* kSamples[] = {"es-vu-gen1-5104JNL", "es-vu-gen1-4449KCW-2022", "es-vu-gen1-4449KCW-2023",
                          "pl-vu-gen2v2"};

std::string isoDay(int n, int minute) {  // 2023-01-01 + n days
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0, d = n;
    while (d >= len[m]) d -= len[m++];
    char buf[48];
    std::snprintf(buf, sizeof buf, "2023-%02d-%02dT%02d:%02d:00Z", m + 1, d + 1, minute / 60, minute % 60);
    return buf;
}

kv::Value change(int min, const char* act, bool card = true) {
    return kv::Record{{"min", min}, {"act", act}, {"card", card}};
}

// 365 days, 9 hours of driving on weekdays; the speed blocks of the driving
// minutes go into detailed-speed transfers of at most 60000 blocks each.
Bytes yearOfUnit() {
    const kv::Value card = kv::Record{{"type", 1}, {"nation", 7}, {"number", "BG00000012345600"}};
    kv::List days;
    std::vector<kv::List> speedChunks(1);
    for (int n = 0; n < 365; ++n) {
        kv::List changes{change(0, "rest", false)};
        if (n % 7 < 5) {
            changes = {change(0, "rest", false), change(360, "work"), change(380, "drive"), change(650, "rest"),
                       change(695, "drive"), change(965, "work"), change(985, "rest", false)};
            kvbench::addDrivingSpeeds(speedChunks, [n](int m) { return isoDay(n, m); });
        }
        kv::List iw{kv::Record{{"surname", "Ivanov"}, {"card", card}, {"inserted", isoDay(n, 360)},
                               {"withdrawn", isoDay(n, 985)}, {"odometer_in", 1000 + n * 500}}};
        days.push_back(kv::Record{{"date", isoDay(n, 1439)}, {"odometer", 1000 + n * 500}, {"changes", changes},
                                  {"card_iw", iw}});
    }
    return kvbench::unitDownload(days, speedChunks);
}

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
