// Records of the summary lists that card and unit downloads give alike, and
// gathering such records from a list of decoder entries.
#pragma once

#include "common/value.h"
#include "engine/core/value_views.h"

namespace kv {

// A specific condition (entry time, type); null when it has no time.
Value conditionRecord(const Record& r);

// A border crossing (gnss_place_auth_record, countries left and entered,
// odometer); null when it has no time.
Value borderRecord(const Record& r);

// A load or unload operation; timeKey names its time ("timestamp" on cards,
// "time_stamp" on units). Null when it has no time.
Value loadRecord(const Record& r, const char* timeKey);

// Appends the records that build makes of the entries (null: left out).
template <class Entries, class Build>
void collectRecords(const Entries& entries, List& to, Build build) {
    for (const auto& e : entries) {
        Value v = build(orRecord(e));
        if (!v.isNull()) to.push_back(std::move(v));
    }
}

}  // namespace kv
