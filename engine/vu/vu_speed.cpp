/*
 * Collects the speed blocks of both generations into one list sorted by begin time. readDownload
 * finds the block array of each raw entry, speedBlock checks and shapes one block, and speedsOf
 * packs the speeds into bytes where it can. A block without speeds or without a readable begin
 * time is dropped.
 */
#include <algorithm>

#include "common/instant.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/vu/vu_sections.h"

namespace kv {

namespace {

// The speeds of a block, one byte each when every one is a whole number
// 0..255 (as a unit records them), else one value each.
Value speedsOf(const List& speeds) {
    ByteList bytes(speeds.size());
    // Counts the speeds stored so far. The loop stops at the first one that does not fit a byte,
    // leaving n short of the list's size: 80, 90 gives two bytes, while 80, 300 stops at n = 1 and
    // gives a list.
    size_t n = 0;
    for (const auto& s : speeds) {
        if (s.isInt()) {
            const int64_t i = s.asInt();
            if (i < 0 || i > 255) break;
            bytes[n++] = uint8_t(i);
            continue;
        }
        if (!s.isDouble()) break;
        const double d = s.asDouble();
        // The negated range also rejects NaN, and it comes first because casting a double beyond
        // the range of int is undefined. 72.5 fails the second test, as int(72.5) is 72.
        if (!(d >= 0 && d <= 255) || d != double(int(d))) break;
        bytes[n++] = uint8_t(d);
    }
    if (n == speeds.size()) return Value(std::move(bytes));
    List out;
    out.reserve(speeds.size());
    for (const auto& s : speeds) out.push_back(num(s));
    return Value(std::move(out));
}

Value speedBlock(const Record& b) {
    const Value& begin = b.at("speed_block_begin_date");
    const Value& speeds = b.at("speeds_per_second");
    const List* list = speeds.list();
    const ByteList* bytes = speeds.bytes();
    // Speeds may come as a list or already packed as bytes. The null value returned here tells
    // readDownload to skip the block.
    if (!(list && !list->empty()) && !(bytes && !bytes->empty())) return Value();
    if (!parseTS(begin)) return Value();
    Record o;
    o.reserve(2);
    o.set("begin", begin);
    o.set("speeds", bytes ? Value(*bytes) : speedsOf(*list));
    return Value(std::move(o));
}

void readDownload(const Record& block, List& out) {
    const Value& g1 = get(block, "vu_detailed_speed_data", "vu_detailed_speed_blocks");
    const List* g1List = g1.list();
    Recs blocks = g1List && !g1List->empty() ? Recs(g1List) : recs(block.at("vu_detailed_speed_block_record_array"));
    // Growing to at least double avoids a reallocation on each call: with a capacity of 100 and
    // 101 needed, 200 is reserved.
    if (const size_t need = out.size() + blocks.size(); need > out.capacity())
        out.reserve(std::max(need, 2 * out.capacity()));
    for (const auto& b : blocks) {
        Value v = speedBlock(orRecord(b));
        if (!v.isNull()) out.push_back(std::move(v));
    }
}

}  // namespace

List vuDetailedSpeed(const Record& raw) {
    List out;
    for (const char* key : {"vu_detailed_speed_1", "vu_detailed_speed_2"})
        for (const auto& block : orList(raw.at(key))) readDownload(orRecord(block), out);
    sortByStr(out, byTime("begin"));
    return out;
}

}  // namespace kv
