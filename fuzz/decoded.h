// A download through the reader and back from its JSON text into a record,
// read as the host reads the decoder's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "decoder/decode.h"
#include "fuzz/fuzz_keys.h"

inline bool decodedAsTheHostReadsIt(bool card, const std::vector<uint8_t>& in, kv::Record& raw) {
    ddd::Log log(false);
    std::string text;
    const bool ok = card ? ddd::decodeCard(in, text, log, fuzzKeys()) : ddd::decodeVu(in, text, log, fuzzKeys());
    kv::Value v;
    if (!ok || !kv::parseJSON(text, v, nullptr, kv::kDecoderOutputRead) || !v.isRecord()) return false;
    raw = std::move(v.asRecord());
    return true;
}
