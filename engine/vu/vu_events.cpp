/*
 * Gathers events, faults, overspeed records and time adjustments from the decoded blocks into one
 * summary record. vuEventsAndFaults walks the blocks under three keys, and readBlock brings either
 * block shape to one IncidentItems. The converters then turn the raw records into output records,
 * which pile up in four lists shared by all blocks. Sorting comes last, once the lists are
 * complete. The overspeed control data is a single value, not a list, so a later block can replace
 * it.
 */
#include <algorithm>
#include <string>

#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/summary_records.h"
#include "engine/core/tables.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/vu/vu_sections.h"

namespace kv {

namespace {

// The records of one events-and-faults block, from either block shape.
struct IncidentItems {
    Recs faults, events, overspeed, adjustments;
    // Stays null when the block carries no control data.
    Value control;
};

// Anything that is not a list reads as an empty one, so an absent section simply adds no records.
Recs listAt(const Value& v) {
    const List* l = v.list();
    return l ? Recs(l) : Recs();
}

IncidentItems readBlock(const Record& b) {
    IncidentItems d;
    // The presence of vu_fault_data decides the shape for all five items, not just for the faults.
    if (b.has("vu_fault_data")) {
        d.faults = listAt(get(b, "vu_fault_data", "vu_fault_records"));
        d.events = listAt(get(b, "vu_event_data", "vu_event_records"));
        d.overspeed = listAt(get(b, "vu_over_speeding_event_data", "vu_over_speeding_event_records"));
        d.adjustments = listAt(get(b, "vu_time_adjustment_data", "vu_time_adjustment_records"));
        d.control = b.at("vu_over_speeding_control_data");
        return d;
    }
    d.faults = recs(b.at("vu_fault_record_array"));
    d.events = recs(b.at("vu_event_record_array"));
    d.overspeed = recs(b.at("vu_over_speeding_event_record_array"));
    d.adjustments = recs(b.at("vu_time_adjustment_record_array"));
    // In this shape the control data is an array too; its first record is used and any further
    // ones are ignored.
    Recs control = recs(b.at("vu_over_speeding_control_data_record_array"));
    if (!control.empty()) d.control = control[0];
    return d;
}

// The cards in the two slots at the beginning, each number once (of the
// four at most, the numbers already kept are looked through).
List slotCards(const Record& r) {
    List out;
    // The driver's keys come before the co-driver's, and this order carries over to the result.
    // Each slot has two possible keys, so one card can turn up twice.
    for (const char* key : {"card_number_driver_slot_begin", "card_number_and_gen_driver_slot_begin",
                            "card_number_codriver_slot_begin", "card_number_and_gen_codriver_slot_begin"}) {
        Value c = cardNo(r.at(key));
        if (c.isNull()) continue;
        const std::string& number = str(get(c, "number"));
        // Cards are compared by number alone. If both driver keys hold the same number, the card
        // from the first key is kept and the second is skipped.
        const auto same = [&](const Value& kept) { return str(get(kept, "number")) == number; };
        if (std::any_of(out.begin(), out.end(), same)) continue;
        out.push_back(std::move(c));
    }
    return out;
}

// An event without a begin time gives null. Code and name both come from event_type, as a number
// and as text.
Value eventRecord(const Record& r) {
    if (!truthy(r.at("event_begin_time"))) return Value();
    const Value& type = r.at("event_type");
    Record o;
    o.reserve(8);
    o.set("begin", r.at("event_begin_time"));
    o.set("cards", slotCards(r));
    o.set("code", num(type));
    o.set("end", r.at("event_end_time"));
    o.set("name", eventName(type));
    o.set("purpose", lookup(eventPurposeTable(), r.at("event_record_purpose")));
    o.set("similar", num(r.at("similar_events_number")));
    return Value(std::move(o));
}

// Faults share the name function and the purpose table with events, but have their own keys for
// type, times and purpose, and no count of similar ones.
Value faultRecord(const Record& r) {
    if (!truthy(r.at("fault_begin_time"))) return Value();
    const Value& type = r.at("fault_type");
    Record o;
    o.reserve(7);
    o.set("begin", r.at("fault_begin_time"));
    o.set("cards", slotCards(r));
    o.set("code", num(type));
    o.set("end", r.at("fault_end_time"));
    o.set("name", eventName(type));
    o.set("purpose", lookup(eventPurposeTable(), r.at("fault_record_purpose")));
    return Value(std::move(o));
}

// Reads the same time and purpose keys as eventRecord, but gives the average and maximum speed in
// place of a code and a name.
Value overspeedRecord(const Record& r) {
    if (!truthy(r.at("event_begin_time"))) return Value();
    Record o;
    o.reserve(7);
    o.set("avg_speed", num(r.at("average_speed_value")));
    o.set("begin", r.at("event_begin_time"));
    o.set("cards", slotCards(r));
    o.set("end", r.at("event_end_time"));
    o.set("max_speed", num(r.at("max_speed_value")));
    o.set("purpose", lookup(eventPurposeTable(), r.at("event_record_purpose")));
    o.set("similar", num(r.at("similar_events_number")));
    return Value(std::move(o));
}

Value adjustmentRecord(const Record& r) {
    // One of the two times is enough to keep an adjustment; it is dropped when both are missing.
    if (!truthy(r.at("old_time_value")) && !truthy(r.at("new_time_value"))) return Value();
    Record o;
    o.reserve(5);
    o.set("address", r.at("workshop_address"));
    o.set("card", cardNo(or_(r.at("workshop_card_number"), r.at("workshop_card_number_and_generation"))));
    o.set("new", r.at("new_time_value"));
    o.set("old", r.at("old_time_value"));
    o.set("workshop", r.at("workshop_name"));
    return Value(std::move(o));
}

// Newest first by begin (time adjustments: by the new time).
void sortNewestFirst(List& l) {
    // The sort key is a view of text held elsewhere, not a copy, so that text has to stay alive
    // and unchanged while the sort uses it.
    sortByStr(l, [](const Record& r) -> std::string_view {
        const Value& begin = r.at("begin");
        if (truthy(begin)) return str(begin);
        // Adjustments have no begin field and so fall through to their new time. One with just an
        // old time gets an empty key, which sorts after all others in descending order.
        const Value& changed = r.at("new");
        if (truthy(changed)) return str(changed);
        return {};
    }, true);
}

}  // namespace

Record vuEventsAndFaults(const Record& raw) {
    List events, faults, overspeed, adjustments;
    Value control;
    for (const char* key : {"vu_events_and_faults_1", "vu_events_and_faults_2", "vu_events_and_faults_2_v2"}) {
        for (const auto& bv : orList(raw.at(key))) {
            IncidentItems d = readBlock(orRecord(bv));
            collectRecords(d.events, events, eventRecord);
            collectRecords(d.faults, faults, faultRecord);
            collectRecords(d.overspeed, overspeed, overspeedRecord);
            collectRecords(d.adjustments, adjustments, adjustmentRecord);
            // The last block with non-empty control data wins; a block without any leaves the
            // earlier value in place. For blocks holding X, nothing, Y the result is Y; for X,
            // nothing it stays X.
            if (truthy(d.control) && !isEmpty(d.control)) control = std::move(d.control);
        }
    }
    // Sorting waits until all blocks are read, since sorting each block's records separately would
    // not order the joined list. The loop goes over pointers so that the lists themselves are
    // sorted, not copies.
    for (List* l : {&events, &faults, &overspeed, &adjustments}) sortNewestFirst(*l);
    Record out;
    out.reserve(5);
    out.set("events", std::move(events));
    out.set("faults", std::move(faults));
    out.set("overspeed", std::move(overspeed));
    // The key is set even without control data, then with null, so the output has the same five
    // keys for any input.
    out.set("overspeed_control", control.isNull() ? Value() : numDeep(control));
    out.set("time_adjustments", std::move(adjustments));
    return out;
}

}  // namespace kv
