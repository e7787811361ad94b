// Appending the big-endian fields of a tachograph download to a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/value.h"

namespace synth {

using Bytes = std::vector<uint8_t>;

struct ByteWriter {
    Bytes b;
    void u8(uint64_t v) { b.push_back(uint8_t(v)); }
    void u16(uint64_t v) { put(v, 2); }
    void u24(uint64_t v) { put(v, 3); }
    void u32(uint64_t v) { put(v, 4); }
    // The low n bytes of v, most significant first.
    void put(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
    }
    void fill(size_t n, uint8_t v) { b.insert(b.end(), n, v); }
    void raw(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }
    // Left-aligned ASCII padded with spaces to n bytes.
    void ia5(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : uint8_t(' '));
    }
    // The low 2 * bytes decimal digits of v, two to a byte.
    void bcd(uint64_t v, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            const size_t shift = bytes - 1 - i;
            uint64_t pair = v;
            for (size_t k = 0; k < shift; ++k) pair /= 100;
            pair %= 100;
            b.push_back(uint8_t((pair / 10) << 4 | (pair % 10)));
        }
    }
};

// UTF-8 text into the bytes of a known code page ('?' when the page lacks a
// character).
Bytes encodeCodePage(const std::string& s, int page);

// "lat" and "lon" of v as two 3-byte GeoCoordinates (degrees and tenths of minutes).
void geo(ByteWriter& o, const kv::Value& v);

}  // namespace synth
