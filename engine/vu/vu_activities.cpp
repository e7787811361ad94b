/*
 * Turns decoded activity blocks into lists of days, card sessions, places, conditions, positions,
 * border crossings and loads. vuActivities passes each block to readBlock, which brings either
 * block shape to one DayItems and appends the converted records to the caller's lists. Nothing is
 * cleared or merged on the way, so a session found in two blocks is appended twice. dedupeIW is a
 * separate pass over a list of such sessions, which vuActivities does not call; it keeps the first
 * copy and lets completeSession fill it from the later ones.
 */
#include <string>
#include <unordered_map>

#include "common/instant.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/segments.h"
#include "engine/core/summary_records.h"
#include "engine/core/tables.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/vu/vu_sections.h"

namespace kv {

namespace {

// The items of one downloaded day, read from either block shape. Lists
// refer into the decoder's output where they exist there.
struct DayItems {
    Value date;
    Value odometer;
    Recs cardIW, changes, places, conditions, gnss, borders, loads;
};

// A value that holds no list gives an empty Recs, so callers can loop over the result without a
// check.
Recs listAt(const Value& v) {
    const List* l = v.list();
    return l ? Recs(l) : Recs();
}

Value firstOf(const Recs& r) { return r.empty() ? Value() : r[0]; }

DayItems readDay(const Record& b) {
    DayItems d;
    // The presence of time_real alone picks the shape; keys of the other shape are then not looked
    // at.
    if (b.has("time_real")) {
        d.date = b.at("time_real");
        d.odometer = b.at("odometer_value_midnight");
        d.cardIW = listAt(get(b, "vu_card_iw_data", "vu_card_iw_records"));
        d.changes = listAt(get(b, "vu_activity_daily_data", "activity_change_info"));
        d.places = listAt(get(b, "vu_place_daily_work_period_data", "vu_place_daily_work_period_records"));
        d.conditions = listAt(get(b, "vu_specific_condition_data", "specific_condition_records"));
        // This shape fills no gnss, borders or loads, so those three stay empty and add nothing to
        // the output.
        return d;
    }
    // Here even the date and the midnight odometer come as record arrays, of which the first entry
    // counts. An empty array gives null through firstOf.
    d.date = firstOf(recs(b.at("date_of_day_downloaded_record_array")));
    d.odometer = firstOf(recs(b.at("odometer_value_midnight_record_array")));
    d.cardIW = recs(b.at("vu_card_iw_record_array"));
    d.changes = recs(b.at("vu_activity_daily_record_array"));
    d.places = recs(b.at("vu_place_daily_work_period_record_array"));
    d.conditions = recs(b.at("vu_specific_condition_record_array"));
    d.gnss = recs(b.at("vu_gnss_ad_record_array"));
    d.borders = recs(b.at("vu_border_crossing_record_array"));
    d.loads = recs(b.at("vu_load_unload_record_array"));
    return d;
}

// The date comes in already parsed, because readBlock needs it first to decide whether the day is
// kept. The block is passed beside its items for the isVerified check, which works on the block
// itself.
Record dayRecord(Instant date, const DayItems& d, const Record& block) {
    DaySegments segs = daySegments(d.changes.list(), true);
    Record day;
    day.reserve(6);
    day.set("date", dateISO(date));
    day.set("odometer_midnight", num(d.odometer));
    day.set("segments", std::move(segs.segments));
    day.set("totals", std::move(segs.totals));
    day.set("totals_codriver", std::move(segs.totalsCodriver));
    day.set("verified", isVerified(block));
    return day;
}

Record cardSession(const Record& r) {
    Record o;
    o.reserve(10);
    // The card number stands under one of two keys; the plain one wins when both are filled.
    o.set("card", cardNo(or_(r.at("full_card_number"), r.at("full_card_number_and_generation"))));
    o.set("card_expiry", r.at("card_expiry_date"));
    o.set("inserted", r.at("card_insertion_time"));
    o.set("manual_input", truthy(r.at("manual_input_flag")));
    o.set("name", holder(r.at("card_holder_name")));
    o.set("odometer_in", num(r.at("vehicle_odometer_value_at_insertion")));
    o.set("odometer_out", num(r.at("vehicle_odometer_value_at_withdrawal")));
    o.set("previous_vehicle", regID(get(r, "previous_vehicle_info", "vehicle_registration_identification")));
    // Slot number 1 gives the second label; any other number gives the first-slot label, so the
    // text does not tell an unexpected number from an ordinary one.
    o.set("slot", toInt(r.at("card_slot_number")) == 1 ? "Помощник" : "Шофьор");
    o.set("withdrawn", r.at("card_withdrawal_time"));
    return o;
}

// Gives back one of its arguments by reference, so the result must not outlive them. When neither
// is truthy the result is b, which callers still have to test or pass to a helper that copes with
// it.
const Value& orRef(const Value& a, const Value& b) { return truthy(a) ? a : b; }

// A place entry with the card it was made with, or null without an entry time.
Value placeRecord(const Record& r) {
    // The entry sits under place_record or place_auth_record; from here on both are read through
    // p, while the card is still taken from the outer record r.
    const Record& p = orRecord(orRef(r.at("place_record"), r.at("place_auth_record")));
    if (!truthy(p.at("entry_time"))) return Value();
    const Value& entry = p.at("entry_type_daily_work_period");
    Record o;
    o.reserve(8);
    o.set("card", cardNo(or_(r.at("full_card_number"), r.at("full_card_number_and_generation"))));
    o.set("country", nation(p.at("daily_work_period_country")));
    o.set("entry", lookup(entryTypeTable(), entry));
    o.set("gps", geo(orRef(p.at("entry_gnss_place_record"), p.at("entry_gnss_place_auth_record"))));
    // The even codes 0, 2, 4 and 6 mark a beginning: entry 2 gives true, entry 3 gives false.
    o.set("is_begin", inInts(entry, {0, 2, 4, 6}));
    o.set("odometer", num(p.at("vehicle_odometer_value")));
    o.set("region", orNil(p.at("daily_work_period_region")));
    o.set("time", p.at("entry_time"));
    return Value(std::move(o));
}

// Gives null without a time stamp; otherwise the position is taken from the plain record first,
// then from the auth one.
Value gnssRecord(const Record& r) {
    if (!truthy(r.at("time_stamp"))) return Value();
    Record o;
    o.reserve(3);
    o.set("gps", geo(orRef(r.at("gnss_place_record"), r.at("gnss_place_auth_record"))));
    o.set("odometer", num(r.at("vehicle_odometer_value")));
    o.set("time", r.at("time_stamp"));
    return Value(std::move(o));
}

void readBlock(const Record& block, VuActivityLists& out) {
    DayItems d = readDay(block);
    // A block whose date does not parse is dropped whole, with its sessions and places too. The
    // test stands before the first append, so such a block leaves no partial data in out.
    auto date = parseTS(d.date);
    if (!date) return;
    out.days.emplace_back(dayRecord(*date, d, block));
    for (const auto& e : d.cardIW) out.cardIW.emplace_back(cardSession(orRecord(e)));
    collectRecords(d.places, out.places, placeRecord);
    collectRecords(d.conditions, out.specificConditions, conditionRecord);
    collectRecords(d.gnss, out.gnss, gnssRecord);
    collectRecords(d.borders, out.borders, borderRecord);
    // loadRecord takes a second argument, the time key, so the lambda wraps it to fit the
    // one-argument form of the other converters.
    collectRecords(d.loads, out.loads, [](const Record& r) { return loadRecord(r, "time_stamp"); });
}

// The later copy of a session fills what the kept one lacks; a later
// withdrawal time wins, a withdrawal odometer already known stays.
void completeSession(Record& kept, const Record& later) {
    // The times are compared as text, which gives the right order as long as both use the same
    // fixed-width format: "16:30" replaces "10:00", while an equal or earlier time changes
    // nothing.
    const Value& wd = later.at("withdrawn");
    if (truthy(wd)) {
        const Value& have = kept.at("withdrawn");
        if (!truthy(have) || str(wd) > str(have)) kept.set("withdrawn", wd);
    }
    // A kept session without this reading takes 120900 from the later copy; one that already has
    // 120500 keeps it.
    const Value& odo = later.at("odometer_out");
    if (truthy(odo) && !truthy(kept.at("odometer_out"))) kept.set("odometer_out", odo);
}

}  // namespace

// Appends to out without clearing it, so a second call with the same lists adds to them. Records
// follow the order of the three keys, then the order of blocks under each key.
void vuActivities(const Record& raw, VuActivityLists& out) {
    for (const char* key : {"vu_activities_1", "vu_activities_2", "vu_activities_2_v2"})
        for (const auto& block : orList(raw.at(key))) readBlock(orRecord(block), out);
}

List dedupeIW(const List& sessions) {
    List out;
    out.reserve(sessions.size());
    // Maps a session key to its position in out. A position stays valid when out grows, where a
    // pointer to an element might not.
    std::unordered_map<std::string, size_t> index;
    std::string key;
    for (const auto& v : sessions) {
        const Record& r = orRecord(v);
        // Card number, slot and insertion time together identify a session; the same card inserted
        // at another time is a separate one.
        canonList(key, {get(r, "card", "number"), r.at("slot"), r.at("inserted")});
        // emplace leaves an existing entry alone and returns it. For sessions A, B, A the third
        // call offers position 2 but gets back 0, so the repeat is merged into out[0] and the
        // result is A, B in first-seen order.
        auto [it, fresh] = index.emplace(key, out.size());
        if (fresh)
            out.emplace_back(r);
        else
            completeSession(out[it->second].asRecord(), r);
    }
    return out;
}

}  // namespace kv
