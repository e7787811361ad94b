// Helpers for the vehicle-unit tests: synthetic downloads, decoding with the
// log kept, and walking the output by a path of keys and indexes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/json.h"
#include "decoder/decode.h"
#include "decoder/synth/vu_writer.h"
#include "decoder/vu_download.h"
#include "test_util.h"

namespace vutest {

using ddtest::Bytes;
using ddtest::json;

inline Bytes synthVu(const kv::Value& desc) { return ddtest::synthesize(synth::writeVu, desc); }

struct Decoded : ddtest::LogLines {
    bool ok = false;
    kv::Value out;
    std::vector<ddd::vu::Transfer> transfers;
};

inline Decoded decode(const Bytes& in) {
    Decoded d;
    ddd::Log log(false);
    kv::Record out;
    d.ok = ddd::vu::readVuDownload(in, out, log, &d.transfers);
    d.out = kv::Value(std::move(out));
    d.lines = log.lines();
    return d;
}

using Step = std::variant<const char*, int>;

// The value at a path of record keys and list indexes; null when absent.
inline const kv::Value& at(const kv::Value& v, std::initializer_list<Step> path) {
    const kv::Value* cur = &v;
    for (const Step& s : path) {
        if (const char* const* key = std::get_if<const char*>(&s)) {
            const kv::Record* r = cur->record();
            if (!r) return kv::nullValue();
            cur = &r->at(*key);
        } else {
            const kv::List* l = cur->list();
            const int i = std::get<int>(s);
            if (!l || i < 0 || size_t(i) >= l->size()) return kv::nullValue();
            cur = &(*l)[size_t(i)];
        }
    }
    return *cur;
}

// A value as the JSON it prints as, for compact comparisons.
inline std::string js(const kv::Value& v) { return kv::toJSON(v); }

}  // namespace vutest
