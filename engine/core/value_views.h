// The record and list views of dynamic values: a value of another kind reads as
// an empty record or list.
#pragma once

#include <vector>

#include "common/value.h"

namespace kv {

// The record or list itself, or a shared empty one.
const Record& orRecord(const Value& v);
const List& orList(const Value& v);
// The elements of orList(v) that are records, in order.
std::vector<const Record*> listM(const Value& v);
std::vector<Record*> listM(Value& v);
// listM(summary["days"]) and listM(day["segments"]).
std::vector<const Record*> daysOf(const Record& summary);
std::vector<Record*> daysOf(Record& summary);
std::vector<const Record*> segsOf(const Record& day);
std::vector<Record*> segsOf(Record& day);

}  // namespace kv
