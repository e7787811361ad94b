// Inputs of the benchmarks: sample files, decoding a download once per
// iteration, and detailed-speed transfers for synthetic unit downloads.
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

// Appends to a Gen2 v2 unit download one detailed-speed transfer per chunk of
// speed blocks, each cut from a download of its own; false when one cannot
// be built.
inline bool appendSpeedTransfers(Bytes& file, std::vector<kv::List>& chunks) {
    std::string err;
    for (kv::List& chunk : chunks) {
        Bytes part;
        if (!synth::writeVu(kv::Record{{"generation", "2v2"}, {"speed", std::move(chunk)}}, part, err)) return false;
        ddd::Log log(false);
        kv::Record out;
        std::vector<ddd::vu::Transfer> transfers;
        if (!ddd::vu::readVuDownload(part, out, log, &transfers)) return false;
        for (const auto& t : transfers)
            if (t.trep == ddd::vu::kDetailedSpeed2)
                file.insert(file.end(), part.begin() + long(t.offset), part.begin() + long(t.end));
    }
    return true;
}

}  // namespace kvbench
