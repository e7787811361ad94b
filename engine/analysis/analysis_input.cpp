/*
 * Turns the loosely typed records of a summary into the structs that the analysis works on.
 * readAnalysisInput calls one reader per part, and each reader can also be used alone. Values that
 * are absent or of the wrong kind end as defaults, so poor data makes the result thinner but does
 * not stop the reading. Places and card insertions carry their position in the source list, since
 * skipped elements would otherwise shift it.
 */
#include "analysis_input.h"

#include <algorithm>

#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

// The slot text of a unit's insertion record for the co-driver slot.
constexpr std::string_view kCodriverSlotText = "Помощник";

// Minutes of a day record lie in 0..1440; values far outside (hostile
// input) are held to about 19 years either way.
constexpr int64_t kMaxOffset = 10'000'000;

// The fields of a segment record, found in one walk over its entries
// (segments are read in bulk, so this avoids a key search per field).
struct SegFields {
    // Null means that the record has no such key. The pointers lead into the record, so they must
    // not outlive it.
    const Value* slot = nullptr;
    const Value* start = nullptr;
    const Value* end = nullptr;
    const Value* type = nullptr;
    const Value* card = nullptr;
    const Value* team = nullptr;
    const Value* unknown = nullptr;

    explicit SegFields(const Record& seg) {
        for (const auto& [key, v] : seg) {
            const std::string_view k = key;
            // The length is compared first, so a key meets only the names of its own size. A new
            // field belongs in the case for its length, or it is never found.
            switch (k.size()) {
                case 3:
                    if (k == "end") end = &v;
                    break;
                case 4:
                    if (k == "slot")
                        slot = &v;
                    else if (k == "type")
                        type = &v;
                    else if (k == "card")
                        card = &v;
                    else if (k == "team")
                        team = &v;
                    break;
                case 5:
                    if (k == "start") start = &v;
                    break;
                case 7:
                    if (k == "unknown") unknown = &v;
                    break;
                default: break;
            }
        }
    }
    static const Value& of(const Value* v) { return v ? *v : nullValue(); }
};

Segment readSegment(const Record& r) {
    const SegFields f(r);
    Segment s;
    s.slot = slotOf(str(SegFields::of(f.slot)));
    s.start = toInt(SegFields::of(f.start)).value_or(0);
    s.end = toInt(SegFields::of(f.end)).value_or(0);
    const std::string& type = str(SegFields::of(f.type));
    s.act = activityOf(type);
    // The text is kept only for Other; for the rest Segment::text() derives it from act.
    if (s.act == Activity::Other) s.other = type;
    // Set only when the key is present, so that "says nothing" stays distinct from a recorded
    // false.
    if (f.card) s.card = truthy(*f.card);
    s.team = truthy(SegFields::of(f.team));
    s.unknown = truthy(SegFields::of(f.unknown));
    return s;
}

// fn(position, record) for each element of orList(list) that is a record.
template <class F>
void forEachRecord(const Value& list, F fn) {
    const List& l = orList(list);
    // i counts the skipped elements too, so it is the true position in the list.
    for (size_t i = 0; i < l.size(); ++i)
        if (const Record* r = l[i].record()) fn(i, *r);
}

}  // namespace

// m is clamped before it becomes a duration: 10,000,000 minutes / 1440 is about 6,944 days.
Instant atMinute(Instant base, int64_t m) { return base + minute(clamp(m, -kMaxOffset, kMaxOffset)); }

bool PlaceCoverage::uncheckable(Instant t) const {
    // With a list, t is uncheckable unless some interval holds it, so an empty list makes every
    // instant uncheckable.
    if (isList)
        return std::none_of(intervals.begin(), intervals.end(),
                            [&](const auto& iv) { return !(t < iv.first) && !(t > iv.second); });
    // Without a list, only instants before from are uncheckable; from itself is checkable, and
    // with no from everything is.
    return from && t < *from;
}

Instant dayBase(const Record& day) {
    const std::string& date = str(day.at("date"));
    // Only a ten-character text such as 2024-05-01 is accepted, so that a longer one with a time
    // of day cannot move the base off midnight.
    if (date.size() != 10) return Instant{};
    return parseTS(date).value_or(Instant{});
}

Day readDay(const Record& day) {
    Day d;
    d.date = str(day.at("date"));
    d.base = dayBase(day);
    if (const List* segs = day.at("segments").list()) {
        d.segments.reserve(segs->size());
        for (const Value& v : *segs)
            if (const Record* r = v.record()) d.segments.push_back(readSegment(*r));
    }
    return d;
}

Days readDays(const std::vector<const Record*>& days) {
    Days out;
    out.reserve(days.size());
    for (const Record* d : days) out.push_back(readDay(*d));
    return out;
}

std::vector<Place> readPlaces(const Value& places) {
    std::vector<Place> out;
    out.reserve(orList(places).size());
    forEachRecord(places, [&](size_t i, const Record& r) {
        // A place whose time does not parse is kept without a time, unlike conditions and borders,
        // which are dropped in that case.
        out.push_back(Place{i, parseTS(r.at("time")), str(r.at("country")), truthy(r.at("is_begin")),
                            str(get(r, "card", "number"))});
    });
    return out;
}

std::vector<SpecificCondition> readConditions(const Value& conditions) {
    std::vector<SpecificCondition> out;
    for (const Record* r : listM(conditions))
        if (auto t = parseTS(r->at("time"))) out.push_back({*t, toInt(r->at("code")).value_or(0)});
    return out;
}

std::vector<BorderCrossing> readBorders(const Value& borders) {
    std::vector<BorderCrossing> out;
    for (const Record* r : listM(borders))
        if (auto t = parseTS(r->at("time"))) out.push_back({*t, str(r->at("left")), str(r->at("entered"))});
    return out;
}

PlaceCoverage readCoverage(const Value& coverage) {
    PlaceCoverage c;
    if (const List* l = coverage.list()) {
        c.isList = true;
        // Each element yields an interval, even one that does not parse; a missing start reaches
        // back to the zero instant.
        for (const Value& e : *l)
            c.intervals.push_back({parseTS(get(e, 0)).value_or(Instant{}), parseTS(get(e, 1)).value_or(Instant{})});
    } else {
        // Anything that is neither a list nor a readable time leaves from empty, which means
        // always checkable.
        c.from = parseTS(coverage);
    }
    return c;
}

std::vector<CardInsertion> readCardIW(const Value& cardIW) {
    std::vector<CardInsertion> out;
    out.reserve(orList(cardIW).size());
    forEachRecord(cardIW, [&](size_t i, const Record& r) {
        CardInsertion x;
        x.index = i;
        x.number = str(get(r, "card", "number"));
        x.slotText = str(r.at("slot"));
        // An exact match of the recorded text; any other text, an empty one included, counts as
        // not the co-driver.
        x.codriver = x.slotText == kCodriverSlotText;
        x.insertedText = str(r.at("inserted"));
        x.inserted = parseTS(r.at("inserted"));
        x.withdrawn = parseTS(r.at("withdrawn"));
        out.push_back(std::move(x));
    });
    return out;
}

AnalysisInput readAnalysisInput(const Record& summary) {
    AnalysisInput in;
    in.days = readDays(daysOf(summary));
    in.places = readPlaces(summary.at("places"));
    in.conditions = readConditions(summary.at("specific_conditions"));
    in.borders = readBorders(summary.at("borders"));
    const Record& pc = orRecord(summary.at("place_coverage"));
    const Value& checkable = pc.at("checkable");
    // The shape of the chosen value then decides its meaning: a list is read as intervals,
    // anything else as one instant.
    in.coverage = readCoverage(truthy(checkable) ? checkable : pc.at("checkable_from"));
    in.cardIW = readCardIW(summary.at("card_iw"));
    return in;
}

}  // namespace kv
