/*
 * Writes work periods and card sessions out as summary records. Both public functions keep the
 * order of their input and build one record per item; a unit's items additionally get their card,
 * name, slot and session count from tag. Place positions are resolved to copies of the place
 * records along the way.
 */
#include "period_records.h"

#include <utility>
#include <variant>

#include "common/instant.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

Value placeAt(const List& places, const std::optional<size_t>& index) {
    // An absent position and one beyond the list both give null, so a stale index cannot read
    // outside places.
    return index && *index < places.size() ? places[*index] : Value();
}

Record periodRecord(const WorkPeriod& p, const List& places) {
    const CountryEntries& e = p.entries;
    // Keys in ascending order, so that each one is appended.
    Record r;
    // Eleven keys are set here and tag may add four more; sessionRecord reserves 12 for its eight
    // and the same four.
    r.reserve(15);
    r.set("avail", p.avail);
    r.set("begin", placeAt(places, e.begin));
    r.set("begin_state", toText(e.beginState));
    r.set("drive", p.drive);
    r.set("end", iso(p.end));
    r.set("end_entry", placeAt(places, e.end));
    r.set("end_state", toText(e.endState));
    r.set("minutes", p.minutes());
    r.set("missing", e.missing());
    r.set("start", iso(p.start));
    r.set("work", p.work);
    return r;
}

Record sessionRecord(const SessionWithoutActivity& s, const Record& firstIW, const List& places) {
    const CountryEntries& e = s.entries;
    Record r;
    r.reserve(12);
    r.set("begin", placeAt(places, e.begin));
    r.set("begin_state", toText(e.beginState));
    r.set("end", s.withdrawn ? Value(iso(*s.withdrawn)) : Value());
    r.set("end_entry", placeAt(places, e.end));
    r.set("end_state", toText(e.endState));
    r.set("minutes", s.withdrawn ? Value(mins(s.inserted, *s.withdrawn)) : Value());
    r.set("missing", e.missing());
    // Copies the insertion value as recorded, whereas the minutes above are counted from the
    // parsed s.inserted.
    r.set("start", firstIW.at("inserted"));
    return r;
}

void tag(Record& r, const Record& firstIW, int64_t sessions) {
    // These four keys sort between ones already present, so they are not simply appended like
    // those set before. Both record builders must leave them unset.
    r.set("card", firstIW.at("card"));
    r.set("name", firstIW.at("name"));
    r.set("sessions", sessions);
    r.set("slot", firstIW.at("slot"));
}

}  // namespace

List workPeriodRecords(const std::vector<WorkPeriod>& periods, const List& places) {
    List out;
    out.reserve(periods.size());
    for (const WorkPeriod& p : periods) out.emplace_back(periodRecord(p, places));
    return out;
}

List unitPeriodRecords(const std::vector<UnitPeriod>& periods, const List& places, const List& cardIW) {
    List out;
    out.reserve(periods.size());
    for (const UnitPeriod& u : periods) {
        // A position outside cardIW falls back to the record of a null value, which then serves
        // both sessionRecord and tag.
        const Record& firstIW = u.iw < cardIW.size() ? orRecord(cardIW[u.iw]) : orRecord(Value());
        Record r = std::holds_alternative<WorkPeriod>(u.what)
                       ? periodRecord(std::get<WorkPeriod>(u.what), places)
                       : sessionRecord(std::get<SessionWithoutActivity>(u.what), firstIW, places);
        tag(r, firstIW, u.sessions);
        out.emplace_back(std::move(r));
    }
    return out;
}

}  // namespace kv
