// Helpers for the card tests: synthetic downloads, decoding, TLV surgery.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "decoder/decode.h"
#include "decoder/synth/card_writer.h"
#include "test_util.h"

// Values compared as the JSON they print as (a number read from JSON is a
// double, a decoded one an integer; both print alike).
#define EXPECT_SAME(a, b) EXPECT_EQ(kv::toJSON(a), kv::toJSON(b))

namespace cardtest {

using ddtest::Bytes;
using ddtest::json;

inline Bytes synthCard(const kv::Value& desc) { return ddtest::synthesize(synth::writeCard, desc); }

struct Decoded : ddtest::LogLines {
    bool ok = false;
    kv::Record out;
};

inline Decoded decode(const Bytes& in) {
    Decoded d;
    ddd::Log log(false);
    d.ok = ddd::decodeCard(in, d.out, log);
    d.lines = log.lines();
    return d;
}

// One TLV of a card download, for rebuilding a file with one part changed.
struct Tlv {
    uint16_t fid;
    uint8_t appendix;
    Bytes value;
};

inline std::vector<Tlv> splitTlvs(const Bytes& f) {
    std::vector<Tlv> out;
    size_t p = 0;
    while (p + 5 <= f.size()) {
        const size_t len = size_t(f[p + 3]) << 8 | f[p + 4];
        out.push_back({uint16_t(f[p] << 8 | f[p + 1]), f[p + 2], Bytes(f.begin() + p + 5, f.begin() + p + 5 + len)});
        p += 5 + len;
    }
    return out;
}

inline Bytes joinTlvs(const std::vector<Tlv>& tlvs) {
    Bytes f;
    for (const Tlv& t : tlvs) {
        f.push_back(uint8_t(t.fid >> 8));
        f.push_back(uint8_t(t.fid));
        f.push_back(t.appendix);
        f.push_back(uint8_t(t.value.size() >> 8));
        f.push_back(uint8_t(t.value.size()));
        f.insert(f.end(), t.value.begin(), t.value.end());
    }
    return f;
}

inline Tlv* findTlv(std::vector<Tlv>& tlvs, uint16_t fid, uint8_t appendix) {
    for (Tlv& t : tlvs)
        if (t.fid == fid && t.appendix == appendix) return &t;
    return nullptr;
}

// Value at a slash-separated path ("a/b/0/c"); null when missing.
inline const kv::Value& at(const kv::Value& v, const std::string& path) {
    const kv::Value* cur = &v;
    size_t s = 0;
    while (s <= path.size()) {
        const size_t e = path.find('/', s);
        const std::string part = path.substr(s, e == std::string::npos ? std::string::npos : e - s);
        if (const kv::Record* r = cur->record()) {
            cur = &r->at(part);
        } else if (const kv::List* l = cur->list()) {
            const size_t i = size_t(std::stoul(part));
            if (i >= l->size()) return kv::nullValue();
            cur = &(*l)[i];
        } else {
            return kv::nullValue();
        }
        if (e == std::string::npos) break;
        s = e + 1;
    }
    return *cur;
}

}  // namespace cardtest
