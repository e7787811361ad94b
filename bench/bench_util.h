// Inputs of the benchmarks: sample files, decoding a download once per
// iteration, and synthetic unit downloads with detailed speed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/decode.h"
#include "decoder/synth/vu_writer.h"
#include "decoder/vu_download.h"
#include "engine/json.h"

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

}  // namespace kvbench
