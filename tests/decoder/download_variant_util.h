// Helpers for the tests of downloads as tools really leave them: padded,
// followed by junk, cut short, reordered. A variant is judged against the
// decode of the file it was made from: the warning it adds, and the blocks
// it keeps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/card_blocks.h"
#include "decoder/left_out.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "test_util.h"

namespace ddtest {

inline std::string hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// n bytes of noise that do not start an element of either download kind:
// the first byte is neither 0x76 nor the first byte of a card file.
inline Bytes noise(size_t n, uint32_t seed = 20241029) {
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = uint8_t(seed >> 16);
    }
    if (!b.empty()) b[0] = 0xA5;
    return b;
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(std::min(n, b.size()))); }

inline Bytes slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + long(from), b.begin() + long(to)); }

// A log line with its offsets blanked, so that lines of a shifted or
// reordered file meet the lines of the original.
inline std::string withoutOffsets(const std::string& line) {
    static const std::regex offset("offset [0-9]+");
    return std::regex_replace(line, offset, "offset #");
}

// The warn and error lines of `variant` that `base` does not have (offsets aside).
inline std::vector<std::string> addedWarnings(const LogLines& base, const LogLines& variant) {
    std::vector<std::string> pool, out;
    for (const auto& l : base.lines) pool.push_back(withoutOffsets(l));
    for (const auto& l : variant.lines) {
        auto it = std::find(pool.begin(), pool.end(), withoutOffsets(l));
        if (it != pool.end())
            pool.erase(it);
        else if (l.rfind("warn:", 0) == 0 || l.rfind("error:", 0) == 0)
            out.push_back(l);
    }
    return out;
}

// Every part occurs in the text.
inline ::testing::AssertionResult containsAll(const std::string& text, const std::vector<std::string>& parts) {
    for (const auto& p : parts)
        if (text.find(p) == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << text << "\" lacks \"" << p << "\"";
    return ::testing::AssertionSuccess();
}

// Every field of ours equal to the reference's ("verified" aside), numbers exactly.
inline void expectSameAsReference(const kv::Value& ours, const kv::Value& ref, const std::string& key) {
    std::vector<std::string> diffs;
    compareWithReference(ours, ref, key, diffs, 0);
    for (const auto& d : diffs) ADD_FAILURE() << d;
}

struct Variant {
    std::string name;
    Bytes file;
    size_t cut = std::string::npos;    // bytes of the original kept when it was cut short
    std::vector<std::string> warning;  // parts of the one added warning; empty: none added
};

// The original followed by zeros, 0xFF, noise and a line feed.
inline std::vector<Variant> trailingVariants(const Bytes& f, const std::string& notWhat) {
    const std::string at = " at offset " + std::to_string(f.size()) + " ignored: ";
    const size_t none = std::string::npos;
    return {
        {"zero padding", concat(f, Bytes(512, 0x00)), none, {"trailing data: 512 bytes" + at + "zero padding"}},
        {"0xFF padding", concat(f, Bytes(300, 0xFF)), none, {"trailing data: 300 bytes" + at + "0xFF padding"}},
        {"noise", concat(f, noise(97)), none, {"trailing data: 97 bytes" + at + notWhat}},
        {"line feed", concat(f, Bytes{'\n'}), none, {"trailing data: 1 byte" + at + notWhat}},
    };
}

// ---- card downloads: the TLV stream ----

struct CardTlv {
    uint16_t fid;
    uint8_t appendix;
    size_t offset, end;
    bool isSignature() const { return appendix == 0x01 || appendix == 0x03 || appendix == 0x81; }
};

inline std::vector<CardTlv> tlvsOf(const Bytes& f, size_t from = 0) {
    std::vector<CardTlv> out;
    for (size_t p = from; p + 5 <= f.size();) {
        const size_t end = p + 5 + (size_t(f[p + 3]) << 8 | f[p + 4]);
        out.push_back({uint16_t(f[p] << 8 | f[p + 1]), f[p + 2], p, end});
        p = end;
    }
    return out;
}

// The output key a TLV fills ("" for unknown files and 0x81 signatures).
inline std::string cardKeyOf(const CardTlv& t) {
    if (t.appendix > 0x03) return "";
    const std::string key = ddd::cardBlockKey(t.fid, t.appendix >= 0x02 ? 2 : 1);
    if (key.empty() || (t.appendix & 1) == 0) return key;
    return key + "_sig";
}

// The TLVs in reverse order, each data file still followed by its signature.
inline Bytes reversedCard(const Bytes& f) {
    std::vector<Bytes> groups;
    for (const CardTlv& t : tlvsOf(f)) {
        if (!t.isSignature() || groups.empty()) groups.emplace_back();
        groups.back() = concat(groups.back(), slice(f, t.offset, t.end));
    }
    Bytes out;
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) out = concat(out, *g);
    return out;
}

// The parts of the warning for the file cut after `cut` bytes inside a TLV.
inline std::vector<std::string> cardCutWarning(const std::vector<CardTlv>& tlvs, size_t cut) {
    for (const CardTlv& t : tlvs) {
        if (t.end <= cut) continue;
        const bool signature = t.appendix == 0x01 || t.appendix == 0x03;
        return {"download incomplete: " + std::string(signature ? "signature of " : "") + "EF " + hex(t.fid, 4),
                "at offset " + std::to_string(t.offset) + " is cut short by the end of the file",
                std::to_string(cut - t.offset - 5) + " present), left out"};
    }
    return {};
}

// The decoder's own account of a cut: with cut set, the output names the one
// element the end of the file cut short (its block and, for a unit's day,
// the day); without, it has no such key.
inline void expectCutShort(const kv::Record& out, bool cut, const std::string& block, const std::string& day = "") {
    const kv::Value* lost = out.find(ddd::kLeftOutKey);
    ASSERT_EQ(lost != nullptr, cut);
    if (!cut) return;
    const kv::List& items = kv::orList(kv::get(*lost, "left_out"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(kv::str(kv::get(items[0], "block")), block);
    EXPECT_EQ(kv::str(kv::get(items[0], "day")), day);
    const std::string& why = kv::str(kv::get(items[0], "why"));
    EXPECT_TRUE(why == "cut short" || why == "missing") << why;
}

// The key of the first element the cut at `cut` lost, "" when none.
inline std::string firstLost(const std::vector<CardTlv>& tlvs, size_t cut) {
    for (const CardTlv& t : tlvs)
        if (t.end > cut) return cardKeyOf(t);
    return "";
}

}  // namespace ddtest
