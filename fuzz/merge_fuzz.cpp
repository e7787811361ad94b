// libFuzzer entry: whatever downloads are merged, the merge answers with a
// summary or a refusal, without a crash, a hang or a bad read.
// The input is a list of parts, each a kind byte (even: card, odd: unit), a
// 24-bit big-endian length and that many bytes of a download. Parts the
// reader refuses are left out; the others are summarised and merged, as the
// host does with the files of one merge request.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/json.h"
#include "engine/engine.h"
#include "fuzz/decoded.h"

namespace {
constexpr size_t kMaxParts = 6;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kv::Record> summaries;
    size_t at = 0;
    while (at + 4 <= size && summaries.size() < kMaxParts) {
        const bool card = (data[at] & 1) == 0;
        size_t len = size_t(data[at + 1]) << 16 | size_t(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (len > size - at) len = size - at;
        const std::vector<uint8_t> in(data + at, data + at + len);
        at += len;
        kv::Record raw;
        if (decodedAsTheHostReadsIt(card, in, raw)) summaries.push_back(kv::Normalize(card ? "card" : "vu", raw));
    }
    if (summaries.size() < 2) return 0;
    kv::MergeResult merged = kv::Merge(summaries);
    if (!merged.ok) return merged.error.message.empty() ? 1 : 0;
    std::string json = kv::toJSON(kv::Value(std::move(merged.summary)));
    return json.empty() ? 1 : 0;
}
