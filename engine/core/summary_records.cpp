/*
 * Builds uniform summary records from decoder entries. Each builder checks the entry's time first
 * and returns null without one, which collectRecords uses to leave the entry out. Codes are turned
 * into text through the tables, and times are passed on as they came.
 */
#include "summary_records.h"

#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/tables.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"

namespace kv {

Value conditionRecord(const Record& r) {
    if (!truthy(r.at("entry_time"))) return Value();
    const Value& type = r.at("specific_condition_type");
    Record o;
    // Keys are set in ascending order here and in the other builders, so each set appends; keep
    // that order when adding a key.
    o.reserve(3);
    o.set("code", num(type));
    o.set("time", r.at("entry_time"));
    o.set("type", lookup(specificConditionTable(), type));
    return Value(std::move(o));
}

// The time comes from inside the position record, so an entry without that record's time stamp
// gives null even when its countries are filled in.
Value borderRecord(const Record& r) {
    const Value& place = r.at("gnss_place_auth_record");
    const Value& time = get(place, "time_stamp");
    if (!truthy(time)) return Value();
    Record o;
    o.reserve(5);
    o.set("entered", nation(r.at("country_entered")));
    o.set("gps", geo(place));
    o.set("left", nation(r.at("country_left")));
    o.set("odometer", num(r.at("vehicle_odometer_value")));
    o.set("time", time);
    return Value(std::move(o));
}

Value loadRecord(const Record& r, const char* timeKey) {
    const Value& time = r.at(timeKey);
    if (!truthy(time)) return Value();
    Record o;
    o.reserve(4);
    o.set("gps", geo(r.at("gnss_place_auth_record")));
    o.set("odometer", num(r.at("vehicle_odometer_value")));
    o.set("time", time);
    o.set("type", lookup(loadTypeTable(), r.at("operation_type")));
    return Value(std::move(o));
}

}  // namespace kv
