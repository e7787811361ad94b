// The root keys the fuzz targets check signatures with: KV_FUZZ_KEYS, else
// the folder given at build time; none when neither holds keys.
#pragma once

#include <cstdlib>

#include "decoder/decode.h"
#include "decoder/trust.h"

#ifndef KV_FUZZ_KEYS_DIR
#define KV_FUZZ_KEYS_DIR ""
#endif

inline const ddd::sig::RootKeys& fuzzKeys() {
    static const ddd::sig::RootKeys keys = [] {
        ddd::Log log(false);
        const char* dir = std::getenv("KV_FUZZ_KEYS");
        return ddd::sig::loadRootKeys(dir ? dir : KV_FUZZ_KEYS_DIR, log);
    }();
    return keys;
}
