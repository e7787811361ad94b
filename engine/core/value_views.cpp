/*
 * Lets callers read a dynamic value as a record or list without checking its kind first. A
 * mismatch leads to an empty result, and list elements that are not records are dropped, so
 * positions in a filtered result may differ from those in the list.
 */
#include "value_views.h"

namespace kv {

namespace {
// One constant object serves all mismatches, so the returned reference stays valid after the call.
const Record& emptyRecord() {
    static const Record r;
    return r;
}
const List& emptyList() {
    static const List l;
    return l;
}
}  // namespace

const Record& orRecord(const Value& v) {
    const Record* r = v.record();
    return r ? *r : emptyRecord();
}

const List& orList(const Value& v) {
    const List* l = v.list();
    return l ? *l : emptyList();
}

std::vector<const Record*> listM(const Value& v) {
    std::vector<const Record*> out;
    const List& l = orList(v);
    out.reserve(l.size());
    for (const auto& e : l)
        if (const Record* r = e.record()) out.push_back(r);
    return out;
}

std::vector<Record*> listM(Value& v) {
    std::vector<Record*> out;
    // The shared empty list is const, so a mismatch is handled here without orList.
    if (List* l = v.list()) {
        out.reserve(l->size());
        for (auto& e : *l)
            if (Record* r = e.record()) out.push_back(r);
    }
    return out;
}

std::vector<const Record*> daysOf(const Record& summary) { return listM(summary.at("days")); }
std::vector<Record*> daysOf(Record& summary) {
    Value* d = summary.find("days");
    return d ? listM(*d) : std::vector<Record*>{};
}
std::vector<const Record*> segsOf(const Record& day) { return listM(day.at("segments")); }
std::vector<Record*> segsOf(Record& day) {
    Value* s = day.find("segments");
    return s ? listM(*s) : std::vector<Record*>{};
}

}  // namespace kv
