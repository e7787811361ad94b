/*
 * Turns the decoder's card blocks into flat record lists for the summary. A builder reads its
 * block or blocks, with anything missing read as empty so that the list simply comes out empty,
 * converts the rows and sorts them by time, newest first; controls alone stay unsorted. Events,
 * faults, controls and specific conditions exist once per generation, so they are read from "_2"
 * before "_1" and repeats are dropped, which keeps the second generation's copy.
 */
#include <string>
#include <unordered_set>

#include "engine/card/card_sections.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/summary_records.h"
#include "engine/core/tables.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

// The first truthy of a and b, else b (or() without the copy).
const Value& orRef(const Value& a, const Value& b) { return truthy(a) ? a : b; }

// Whole numbers may arrive as integers or as doubles; both count here.
bool isIntegralNumber(const Value& v) { return v.isInt() || (v.isDouble() && isIntegral(v.asDouble())); }
// Call only after isIntegralNumber has accepted the value, since anything that is not an integer
// is read as a double.
double numberOf(const Value& v) { return v.isInt() ? double(v.asInt()) : v.asDouble(); }

// A block read as a record: anything else counts as an empty record.
const Record& block(const Record& raw, std::string_view key) { return orRecord(raw.at(key)); }

// For blocks that pick() looks up by base name, where block() needs the exact key.
const Record& pickedBlock(const Record& raw, std::string_view name) { return orRecord(pick(raw, name).value()); }

// Distance is filled only when both odometer values are whole numbers and the end is not below the
// begin: 1000 to 1250 gives 250, while 1250 to 1000 or a missing value leaves it null. The
// odometer values themselves are kept either way.
Value vehicleRecord(const Record& r) {
    Value begin = num(r.at("vehicle_odometer_begin"));
    Value end = num(r.at("vehicle_odometer_end"));
    Value distance;
    if (isIntegralNumber(begin) && isIntegralNumber(end)) {
        double d = numberOf(end) - numberOf(begin);  // exact below 2^53, never overflows
        if (d >= 0) distance = num(Value(d));
    }
    std::string vin = strip(r.at("vehicle_identification_number"));
    Record out;
    out.reserve(7);
    out.set("distance", std::move(distance));
    out.set("first_use", r.at("vehicle_first_use"));
    out.set("last_use", r.at("vehicle_last_use"));
    out.set("odometer_begin", std::move(begin));
    out.set("odometer_end", std::move(end));
    out.set("registration", regID(r.at("vehicle_registration")));
    // A blank number becomes null, so readers need not test for an empty text.
    out.set("vin", vin.empty() ? Value() : Value(std::move(vin)));
    return Value(std::move(out));
}

Value placeRecord(const Record& r) {
    const Value& entry = r.at("entry_type_daily_work_period");
    Record out;
    out.reserve(7);
    out.set("country", nation(r.at("daily_work_period_country")));
    out.set("entry", lookup(entryTypeTable(), entry));
    out.set("gps", geo(r.at("entry_gnss_place_record")));
    // The even codes 0 to 6 mark a begin: code 2 gives true, code 3 false.
    out.set("is_begin", inInts(entry, {0, 2, 4, 6}));
    out.set("odometer", num(r.at("vehicle_odometer_value")));
    out.set("region", orNil(r.at("daily_work_period_region")));
    out.set("time", r.at("entry_time"));
    return Value(std::move(out));
}

// Events and faults share one layout under the prefix "event" or "fault".
struct IncidentKeys {
    // These four are put together from the prefix and owned here; the pointers below are only
    // borrowed and must outlive the struct, as the string literals passed in do.
    std::string type, begin, end, vehicle;
    const char* blockName;
    const char* arrayKey;
    const char* recordsKey;
};

// Walks both generations' blocks, each an array of groups that hold the records, and keeps one
// entry per type, begin and end. Rows without a begin time are skipped.
List incidents(const Record& raw, const IncidentKeys& k) {
    List out;
    std::unordered_set<std::string> seen;
    std::string key;
    // The order decides which copy of a repeated incident survives: the first one seen, so the
    // second generation's.
    for (const char* suffix : {"_2", "_1"}) {
        const Value& bv = raw.at(std::string(k.blockName) + suffix);
        const Record* b = bv.record();
        if (!b || isEmpty(*b)) continue;
        for (const auto& group : orList(b->at(k.arrayKey))) {
            for (const auto& rv : orList(orRecord(group).at(k.recordsKey))) {
                const Record& r = orRecord(rv);
                const Value& begin = r.at(k.begin);
                if (!truthy(begin)) continue;
                const Value& type = r.at(k.type);
                const Value& end = r.at(k.end);
                // The vehicle is left out of the key, so two copies that differ only in their
                // registration still count as one incident. The set stores its own copy of the
                // text, which lets the buffer be reused for the next row.
                canonList(key, {type, begin, end});
                if (!seen.insert(key).second) continue;
                Record o;
                o.reserve(5);
                o.set("begin", begin);
                o.set("code", num(type));
                o.set("end", end);
                o.set("name", eventName(type));
                o.set("vehicle", regID(r.at(k.vehicle)));
                out.emplace_back(std::move(o));
            }
        }
    }
    sortByStr(out, byTime("begin"), true);
    return out;
}

// The prefix "event" gives "event_type", "event_begin_time", "event_end_time" and
// "event_vehicle_registration".
IncidentKeys incidentKeys(const std::string& p, const char* blockName, const char* arrayKey,
                          const char* recordsKey) {
    return IncidentKeys{p + "_type", p + "_begin_time", p + "_end_time", p + "_vehicle_registration",
                        blockName, arrayKey, recordsKey};
}

// Appends rec unless a record with the same canonical text is already kept.
void appendUnique(List& out, std::unordered_set<std::string>& seen, Record rec) {
    // The canonical text is taken before the record is moved from, so the two steps must stay in
    // this order.
    if (seen.insert(canon(rec)).second) out.emplace_back(std::move(rec));
}

}  // namespace

// Rows without a first use are dropped, as they could not be placed in the time order.
List cardVehicles(const Record& raw) {
    List out;
    for (const auto& v : orList(pickedBlock(raw, "card_vehicles_used").at("card_vehicle_records"))) {
        const Record& r = orRecord(v);
        if (!truthy(r.at("vehicle_first_use"))) continue;
        out.push_back(vehicleRecord(r));
    }
    sortByStr(out, byTime("first_use"), true);
    return out;
}

// Reads the one block pick() returns, so unlike the controls nothing is compared for repeats.
// placeCoverage() takes a list of this shape and reads its "time".
List cardPlaces(const Record& raw) {
    List out;
    for (const auto& v : orList(pickedBlock(raw, "card_place_daily_work_period").at("place_records"))) {
        const Record& r = orRecord(v);
        if (!truthy(r.at("entry_time"))) continue;
        out.push_back(placeRecord(r));
    }
    sortByStr(out, byTime("time"), true);
    return out;
}

List cardEvents(const Record& raw) {
    return incidents(raw, incidentKeys("event", "card_event_data", "card_event_records_array", "card_event_records"));
}

List cardFaults(const Record& raw) {
    return incidents(raw, incidentKeys("fault", "card_fault_data", "card_fault_records_array", "card_fault_records"));
}

// Each generation's block holds a single control, so the list has two entries at most. They stay
// in generation order, not time order, and two equal ones become one.
List cardControls(const Record& raw) {
    List out;
    std::unordered_set<std::string> seen;
    for (const char* key : {"card_control_activity_data_record_2", "card_control_activity_data_record_1"}) {
        const Record& b = block(raw, key);
        if (isEmpty(b) || !truthy(b.at("control_time"))) continue;
        Record o;
        o.reserve(6);
        o.set("card", cardNo(b.at("control_card_number")));
        o.set("period_begin", b.at("control_download_period_begin"));
        o.set("period_end", b.at("control_download_period_end"));
        o.set("time", b.at("control_time"));
        o.set("type", controlType(b.at("control_type")));
        o.set("vehicle", regID(b.at("control_vehicle_registration")));
        appendUnique(out, seen, std::move(o));
    }
    return out;
}

List cardSpecificConditions(const Record& raw) {
    List out;
    std::unordered_set<std::string> seen;
    for (const char* key : {"specific_conditions_2", "specific_conditions_1"}) {
        for (const auto& v : orList(block(raw, key).at("specific_condition_records"))) {
            Value o = conditionRecord(orRecord(v));
            // A null from conditionRecord means the row yields no entry.
            if (!o.isNull()) appendUnique(out, seen, std::move(o.asRecord()));
        }
    }
    sortByStr(out, byTime("time"), true);
    return out;
}

// The block, its record list and the place in each row may each go by a plain or an "auth" name,
// so both are tried. Rows of the two blocks are joined without dropping repeats.
List cardGnss(const Record& raw) {
    List out;
    for (const char* key : {"gnss_accumulated_driving", "gnss_auth_accumulated_driving"}) {
        const Record& b = block(raw, key);
        const Value& records = orRef(b.at("gnss_accumulated_driving_records"), b.at("gnss_auth_accumulated_driving_records"));
        for (const auto& v : orList(records)) {
            const Record& r = orRecord(v);
            if (!truthy(r.at("time_stamp"))) continue;
            Record o;
            o.reserve(3);
            o.set("gps", geo(orRef(r.at("gnss_place_record"), r.at("gnss_place_auth_record"))));
            o.set("odometer", num(r.at("vehicle_odometer_value")));
            o.set("time", r.at("time_stamp"));
            out.emplace_back(std::move(o));
        }
    }
    sortByStr(out, byTime("time"), true);
    return out;
}

List cardBorders(const Record& raw) {
    List out;
    collectRecords(orList(block(raw, "card_border_crossings").at("card_border_crossing_records")), out, borderRecord);
    sortByStr(out, byTime("time"), true);
    return out;
}

List cardLoads(const Record& raw) {
    List out;
    // loadRecord also needs the name of the raw time field, which the lambda supplies; the sort
    // below works on the finished record's "time".
    collectRecords(orList(block(raw, "card_load_unload_operations").at("card_load_unload_records")), out,
                   [](const Record& r) { return loadRecord(r, "timestamp"); });
    sortByStr(out, byTime("time"), true);
    return out;
}

}  // namespace kv
