// libFuzzer entry: whatever a download holds, once the reader has accepted
// it, the summary and its analysis must be built without a crash, a hang or
// a bad read (a section may fail, and then leaves a warning).
// The first byte picks the reader: even for the card, odd for the unit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/json.h"
#include "engine/engine.h"
#include "fuzz/decoded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool card = (data[0] & 1) == 0;
    const std::vector<uint8_t> in(data + 1, data + size);
    kv::Record raw;
    if (!decodedAsTheHostReadsIt(card, in, raw)) return 0;
    kv::Record summary = kv::Normalize(card ? "card" : "vu", raw);
    std::string json = kv::toJSON(kv::Value(std::move(summary)));
    return json.empty() ? 1 : 0;
}
