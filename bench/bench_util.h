// Inputs of the benchmarks: sample files, decoding a download once per
// iteration, and synthetic unit downloads with detailed speed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/json.h"
#include "decoder/decode.h"
#include "decoder/synth/vu_writer.h"
#include "decoder/vu_download.h"

namespace kvbench {

using Bytes = std::vector<uint8_t>;

// The whole of a file; false when it cannot be opened.
inline bool readFile(const std::string& path, Bytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

inline bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// The bytes of a sample file; false, with the benchmark skipped, when it
// cannot be read.
inline bool readSample(benchmark::State& state, const std::string& path, Bytes& out) {
    if (readFile(path, out)) return true;
    state.SkipWithError("sample not available");
    return false;
}

// Decodes and serialises bytes in each iteration (decode: ddd::decodeCard or
// ddd::decodeVu); reports the bytes processed and the JSON size.
template <class Decode>
void decodeEachIteration(benchmark::State& state, const Bytes& bytes, Decode decode) {
    size_t jsonBytes = 0;
    for (auto _ : state) {
        ddd::Log log(false);
        kv::Record out;
        if (!decode(bytes, out, log)) {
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

// One block of 60 speeds for each driving minute of a weekday of the
// synthetic unit years (06:20-10:50 and 11:35-16:05), added to chunks of at
// most 60000 blocks; begin(minute) gives the block's time.
template <class Begin>
void addDrivingSpeeds(std::vector<kv::List>& chunks, Begin begin) {
    for (int m = 380; m < 965; ++m) {
        if (m >= 650 && m < 695) continue;
        kv::List s;
        for (int i = 0; i < 60; ++i) s.emplace_back(60 + (m + i) % 30);
        if (chunks.back().size() == 60000) chunks.emplace_back();
        chunks.back().push_back(kv::Record{{"begin", begin(m)}, {"speeds", std::move(s)}});
    }
}

// A Gen2 v2 unit download of the days, with one detailed-speed transfer per
// chunk of speed blocks, each cut from a download of its own; empty when
// one cannot be built.
inline Bytes unitDownload(const kv::List& days, std::vector<kv::List>& speedChunks) {
    Bytes file;
    std::string err;
    if (!synth::writeVu(kv::Record{{"generation", "2v2"}, {"days", days}, {"technical", kv::Record{}}}, file, err))
        return {};
    for (kv::List& chunk : speedChunks) {
        Bytes part;
        if (!synth::writeVu(kv::Record{{"generation", "2v2"}, {"speed", std::move(chunk)}}, part, err)) return {};
        ddd::Log log(false);
        kv::Record out;
        std::vector<ddd::vu::Transfer> transfers;
        if (!ddd::vu::readVuDownload(part, out, log, &transfers)) return {};
        for (const auto& t : transfers)
            if (t.trep == ddd::vu::kDetailedSpeed2)
                file.insert(file.end(), part.begin() + long(t.offset), part.begin() + long(t.end));
    }
    return file;
}

inline std::string yearDayTime(int n, int minute) {  // 2023-01-01 + n days
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0, d = n;
    while (d >= len[m]) d -= len[m++];
    char buf[48];
    std::snprintf(buf, sizeof buf, "2023-%02d-%02dT%02d:%02d:00Z", m + 1, d + 1, minute / 60, minute % 60);
    return buf;
}

inline kv::Value yearChange(int min, const char* act, bool card = true) {
    return kv::Record{{"min", min}, {"act", act}, {"card", card}};
}

// The synthetic year of a unit with detailed speed (9.1 MB): 365 days, 9 hours of driving on weekdays; the speed blocks
// of the driving minutes go into detailed-speed transfers of at most 60000 blocks each.
inline Bytes yearOfUnit() {
    const kv::Value card = kv::Record{{"type", 1}, {"nation", 7}, {"number", "BG00000012345600"}};
    kv::List days;
    std::vector<kv::List> speedChunks(1);
    for (int n = 0; n < 365; ++n) {
        kv::List changes{yearChange(0, "rest", false)};
        if (n % 7 < 5) {
            changes = {yearChange(0, "rest", false),  yearChange(360, "work"),  yearChange(380, "drive"),
                       yearChange(650, "rest"),       yearChange(695, "drive"), yearChange(965, "work"),
                       yearChange(985, "rest", false)};
            addDrivingSpeeds(speedChunks, [n](int m) { return yearDayTime(n, m); });
        }
        kv::List iw{kv::Record{{"surname", "Ivanov"},
                               {"card", card},
                               {"inserted", yearDayTime(n, 360)},
                               {"withdrawn", yearDayTime(n, 985)},
                               {"odometer_in", 1000 + n * 500}}};
        days.push_back(kv::Record{
            {"date", yearDayTime(n, 1439)}, {"odometer", 1000 + n * 500}, {"changes", changes}, {"card_iw", iw}});
    }
    return unitDownload(days, speedChunks);
}

}  // namespace kvbench
