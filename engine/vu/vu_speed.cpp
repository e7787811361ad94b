#include "engine/util.h"
#include "engine/vu/vu_sections.h"

namespace kv {

namespace {

Value speedBlock(const Record& b) {
    const Value& begin = b.at("speed_block_begin_date");
    const List* speeds = b.at("speeds_per_second").list();
    if (!speeds || speeds->empty() || !parseTS(begin)) return Value();
    List out;
    out.reserve(speeds->size());
    for (const auto& s : *speeds) out.push_back(num(s));
    Record o;
    o.reserve(2);
    o.set("begin", begin);
    o.set("speeds", std::move(out));
    return Value(std::move(o));
}

void readDownload(const Record& block, List& out) {
    const Value& g1 = get(block, "vu_detailed_speed_data", "vu_detailed_speed_blocks");
    const List* g1List = g1.list();
    Recs blocks = g1List && !g1List->empty() ? Recs(g1List) : recs(block.at("vu_detailed_speed_block_record_array"));
    for (const auto& b : blocks) {
        Value v = speedBlock(orMap(b));
        if (!v.isNull()) out.push_back(std::move(v));
    }
}

}  // namespace

List vuDetailedSpeed(const Record& raw) {
    List out;
    for (const char* key : {"vu_detailed_speed_1", "vu_detailed_speed_2"})
        for (const auto& block : orList(raw.at(key))) readDownload(orMap(block), out);
    sortByStr(out, byTime("begin"));
    return out;
}

}  // namespace kv
