/*
 * Gathers the vehicle, clock, download, lock and control data of a unit from its overview blocks
 * into one record. vuOverview picks at most one block per generation; the first-generation one
 * writes its fields outright, and the second-generation one then fills those still without a
 * usable value, so the order of the calls decides which value wins. Locks and controls work
 * differently: both blocks append raw records to two shared lists, which are turned into output
 * records once both blocks have been read.
 */
#include "engine/core/field_decoders.h"
#include "engine/core/tables.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/vu/vu_sections.h"

namespace kv {

namespace {

// A block that is present: a record that is not empty.
const Record* presentBlock(const Record& raw, std::string_view key) {
    // A value of another kind yields no record and so counts as absent, just like an empty block.
    const Record* b = raw.at(key).record();
    return b && !isEmpty(*b) ? b : nullptr;
}

// A value read from a record array: the first record, owned (recs may
// build the list it returns).
Value firstOf(const Record& block, std::string_view key) {
    Recs r = recs(block.at(key));
    return r.empty() ? Value() : r[0];
}

// Stores the candidate only when the key holds nothing usable yet and the
// candidate is something.
void fill(Record& out, std::string_view key, Value candidate) {
    // An empty candidate is refused too, so a key that nobody can supply stays as it was, or stays
    // unset.
    if (truthy(out.at(key)) || !truthy(candidate)) return;
    out.set(key, std::move(candidate));
}

void appendAll(List& to, const Value& records) {
    for (const auto& v : orList(records)) to.push_back(v);
}
// Serves the second-generation arrays, which recs hands over as Recs and not as a Value.
void appendAll(List& to, const Recs& records) {
    for (const auto& v : records) to.push_back(v);
}

// Sets its fields without looking at what out holds, so it must run before secondGeneration.
// Fields it leaves empty are the ones the other block may still supply.
void firstGeneration(const Record& b, Record& out, List& locks, List& controls) {
    out.set("vin", strip(b.at("vehicle_identification_number")));
    out.set("registration", regID(b.at("vehicle_registration_identification")));
    out.set("current_time", b.at("current_date_time"));
    out.set("downloadable_from", get(b, "vu_downloadable_period", "min_downloadable_time"));
    out.set("downloadable_to", get(b, "vu_downloadable_period", "max_downloadable_time"));
    out.set("card_slots", cardSlotsStatus(b.at("card_slots_status")));
    const Value& dl = b.at("vu_download_activity_data");
    out.set("last_download_time", get(dl, "downloading_time"));
    out.set("last_download_card", cardNo(get(dl, "full_card_number")));
    out.set("last_download_by", get(dl, "company_or_workshop_name"));
    appendAll(locks, get(b, "vu_company_locks_data", "vu_company_locks_records"));
    appendAll(controls, get(b, "vu_control_activity_data", "vu_control_activity_records"));
}

// Prefers the full identification, formatted by regID. Only when that array is empty does it take
// the plain number, trimmed; a number that is not a string gives an empty text.
std::string secondGenerationRegistration(const Record& b) {
    Recs ids = recs(b.at("vehicle_registration_identification_record_array"));
    if (!ids.empty()) return regID(ids[0]);
    Value number = firstOf(b, "vehicle_registration_number_record_array");
    if (number.isString()) return trim(number.asString());
    return "";
}

// Sets vin and registration even when nothing is found, so both keys exist whichever block was
// present. The other fields go through fill, so without a first-generation block they stay unset
// when this block has no value for them.
void secondGeneration(const Record& b, Record& out, List& locks, List& controls) {
    if (!truthy(out.at("vin"))) {
        Value vin = firstOf(b, "vehicle_identification_number_record_array");
        out.set("vin", truthy(vin) ? std::move(vin) : Value(""));
    }
    if (!truthy(out.at("registration"))) out.set("registration", secondGenerationRegistration(b));
    fill(out, "current_time", firstOf(b, "current_date_time_record_array"));
    Value period = firstOf(b, "vu_downloadable_period_record_array");
    fill(out, "downloadable_from", get(period, "min_downloadable_time"));
    fill(out, "downloadable_to", get(period, "max_downloadable_time"));
    Value slots = firstOf(b, "card_slots_status_record_array");
    fill(out, "card_slots", cardSlotsStatus(slots));
    Value dl = firstOf(b, "vu_download_activity_data_record_array");
    fill(out, "last_download_time", get(dl, "downloading_time"));
    fill(out, "last_download_card", cardNo(get(dl, "full_card_number_and_generation")));
    fill(out, "last_download_by", get(dl, "company_or_workshop_name"));
    appendAll(locks, recs(b.at("vu_company_locks_record_array")));
    appendAll(controls, recs(b.at("vu_control_activity_record_array")));
}

// Brings the raw records of both generations into one shape, in the order they were appended. A
// record without a lock-in time is left out.
List lockRecords(const List& locks) {
    List out;
    for (const auto& v : locks) {
        const Record& r = orRecord(v);
        if (!truthy(r.at("lock_in_time"))) continue;
        Record o;
        o.reserve(5);
        o.set("address", r.at("company_address"));
        // The generations keep the card under different keys, so both are tried.
        o.set("card", cardNo(or_(r.at("company_card_number"), r.at("company_card_number_and_generation"))));
        o.set("company", r.at("company_name"));
        o.set("lock_in", r.at("lock_in_time"));
        // Not checked, so a lock that has no end time is still listed.
        o.set("lock_out", r.at("lock_out_time"));
        out.emplace_back(std::move(o));
    }
    return out;
}

// Works as lockRecords does, with the control time as the field a record must have; an empty
// download period does not drop it.
List controlRecords(const List& controls) {
    List out;
    for (const auto& v : controls) {
        const Record& r = orRecord(v);
        if (!truthy(r.at("control_time"))) continue;
        Record o;
        o.reserve(5);
        o.set("card", cardNo(or_(r.at("control_card_number"), r.at("control_card_number_and_generation"))));
        o.set("period_begin", r.at("download_period_begin_time"));
        o.set("period_end", r.at("download_period_end_time"));
        o.set("time", r.at("control_time"));
        o.set("type", controlType(r.at("control_type")));
        out.emplace_back(std::move(o));
    }
    return out;
}

}  // namespace

Record vuOverview(const Record& raw) {
    const Record* g1 = presentBlock(raw, "vu_overview_1");
    const Record* g2 = presentBlock(raw, "vu_overview_2_v2");
    // The plain second-generation block is read only when the v2 block is missing or empty. The
    // two are never combined, so their locks and controls are not both appended.
    if (!g2) g2 = presentBlock(raw, "vu_overview_2");

    Record out;
    out.reserve(12);
    // Taken from a single block: the first-generation one if present, else the second-generation
    // one, and false when there is neither.
    out.set("verified", g1 ? isVerified(*g1) : g2 ? isVerified(*g2) : false);
    List locks, controls;
    if (g1) firstGeneration(*g1, out, locks, controls);
    if (g2) secondGeneration(*g2, out, locks, controls);
    out.set("company_locks", lockRecords(locks));
    out.set("controls", controlRecords(controls));
    return out;
}

}  // namespace kv
