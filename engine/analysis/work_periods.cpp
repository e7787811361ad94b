/*
 * Cuts a timeline into work periods at long rests and finds the country entries for the begin and
 * end of each. Periods are built oldest first, because an entry's window depends on the
 * neighbouring periods, and are reversed at the end to give the newest first. For a card session
 * the segments are first clipped to the time the card was inserted, and the data bounds are set
 * from the session, which decides whether an absent entry counts as missing, unknown or still to
 * come.
 */
#include "work_periods.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/legal_limits.h"

namespace kv {

namespace {

constexpr auto kPeriodRest = std::chrono::minutes(limits::kWorkingDayEndRest);
constexpr auto kEntryWindow = std::chrono::hours(3); // how far an entry may lie outside its period
constexpr auto kSessionAfterEnd = std::chrono::hours(24 * 3650);

// A period can consist of Other segments alone; activity() is then 0 and the period is not
// reported.
struct Period {
    Instant start, end;
    int64_t drive = 0, work = 0, avail = 0;
    int64_t activity() const { return drive + work + avail; }
};

// Points into the caller's list of places, which must stay in place while the entries are in use.
struct Entry {
    Instant t;
    const Place* p;
};

// For a session from 08:00 to 16:00, a segment from 07:30 to 09:00 becomes 08:00 to 09:00, and one
// that ends at 08:00 is dropped. A session without an end is cut at its start alone.
std::vector<Seg> clipToSession(const std::vector<Seg>& segs, const CardSession& s) {
    std::vector<Seg> out;
    for (const Seg& seg : segs) {
        if (!(seg.en > s.inserted)) continue;
        if (s.ended && !(seg.st < *s.ended)) continue;
        Seg& g = out.emplace_back(seg);
        if (s.inserted > g.st) g.st = s.inserted;
        if (s.ended && *s.ended < g.en) g.en = *s.ended;
    }
    return out;
}

// The first parts of split daily rests of 7 h or more, which do not end a
// work period.
std::vector<Block> longFirstPartsOf(const Timeline& tl) {
    std::vector<Block> out;
    for (size_t i = 0; i < tl.blocks.size(); ++i)
        if (tl.splitFirstPart[i]) out.push_back(tl.blocks[i]);
    return out;
}

// Edges count as inside, so a segment that fills the block or is a piece of it matches.
bool insideBlock(const std::vector<Block>& blocks, const Seg& g) {
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const Block& b) { return !(g.st < b.start) && !(g.en > b.end); });
}

std::vector<Period> periodsOf(const Timeline& tl) {
    std::vector<Period> out;
    std::optional<Period> cur;
    const std::vector<Block> firstParts = longFirstPartsOf(tl);
    for (const Seg& g : tl.segs) {
        if (g.act == Activity::Rest) {
            // Closes the period at the end of its last segment. The first part of a split daily
            // rest is long enough too, but the working day goes on after it, so it must not cut
            // here.
            if (g.en - g.st >= kPeriodRest && !insideBlock(firstParts, g)) {
                if (cur) out.push_back(*cur);
                cur.reset();
            } else if (cur) {
                // A rest that does not cut belongs to the period, even when it is the last
                // segment. Before the first activity there is no period to extend.
                cur->end = g.en;
            }
            continue;
        }
        if (!cur) {
            cur.emplace();
            cur->start = g.st;
        }
        cur->end = g.en;
        const int64_t m = mins(g.st, g.en);
        switch (g.act) {
            case Activity::Drive: cur->drive += m; break;
            case Activity::Work: cur->work += m; break;
            case Activity::Avail: cur->avail += m; break;
            case Activity::Rest:
            case Activity::Other: break;
        }
    }
    if (cur) out.push_back(*cur);
    return out;
}

// A place without a time cannot be matched to a period and is left out.
std::vector<Entry> entriesOf(const std::vector<Place>& places) {
    std::vector<Entry> out;
    out.reserve(places.size());
    for (const Place& p : places)
        if (p.time) out.push_back({*p.time, &p});
    return out;
}

struct Bounds {
    Instant dataStart, dataEnd;
    bool insertedBeforeData = false;  // the session's card went in before the first downloaded day
};

// first: the first period with activity, whose begin lies before the data
// when the session's card was inserted before it.
WorkPeriod periodOf(const std::vector<Period>& periods, size_t i, const std::vector<Entry>& entries,
                    const PlaceCoverage& cov, const Bounds& data, bool first) {
    const Period& p = periods[i];
    // A period from 06:00 to 15:00 accepts begin entries from 03:00 to 15:00 and end entries from
    // 06:00 to 18:00. A nearer neighbouring period narrows the window, so that its entries are not
    // taken from it.
    Instant beginFrom = p.start - kEntryWindow;
    if (i >= 1 && periods[i - 1].end > beginFrom) beginFrom = periods[i - 1].end;
    Instant endTo = p.end + kEntryWindow;
    if (i + 1 < periods.size() && periods[i + 1].start < endTo) endTo = periods[i + 1].start;

    // Of the entries in each window, the begin entry nearest the period's start and the end entry
    // nearest its end: a period with two card insertions may hold more than one of each.
    const Place* begin = nullptr;
    const Place* endEntry = nullptr;
    Duration beginGap{}, endGap{};
    for (const Entry& e : entries) {
        if (e.p->isBegin) {
            if (e.t < beginFrom || e.t > p.end) continue;
            const Duration gap = e.t < p.start ? p.start - e.t : e.t - p.start;
            // The strict comparison keeps the earlier one in the list when two entries are equally
            // near.
            if (!begin || gap < beginGap) {
                begin = e.p;
                beginGap = gap;
            }
        } else if (!(e.t < p.start) && !(e.t > endTo)) {
            const Duration gap = e.t < p.end ? p.end - e.t : e.t - p.end;
            if (!endEntry || gap < endGap) {
                endEntry = e.p;
                endGap = gap;
            }
        }
    }

    using State = PeriodState;
    State beginState = State::Ok, endState = State::Ok;
    // A period that starts at the edge of the data may have begun before it, so an absent begin
    // entry there is Unknown and not Missing.
    const bool beginInData = p.start > data.dataStart && !(first && data.insertedBeforeData);
    if (!begin)
        beginState = beginInData ? (cov.uncheckable(beginFrom) ? State::Overwritten : State::Missing) : State::Unknown;
    // A period that reaches the end of the data may still be running, hence Ongoing. Before that,
    // coverage decides between Overwritten and Missing.
    if (!endEntry)
        endState =
            p.end < data.dataEnd ? (cov.uncheckable(p.start) ? State::Overwritten : State::Missing) : State::Ongoing;

    return WorkPeriod{p.start, p.end, p.drive, p.work, p.avail, CountryEntries(begin, beginState, endEntry, endState)};
}

std::vector<WorkPeriod> periodsWithActivity(const Timeline& tl, const std::vector<Place>& places,
                                            const PlaceCoverage& cov, const Bounds& data) {
    // Holds the periods without activity as well, since they too limit the entry windows of their
    // neighbours.
    const std::vector<Period> periods = periodsOf(tl);
    const std::vector<Entry> entries = entriesOf(places);
    std::vector<WorkPeriod> out;
    for (size_t i = 0; i < periods.size(); ++i)
        if (periods[i].activity() != 0) out.push_back(periodOf(periods, i, entries, cov, data, out.empty()));
    // Must wait until the loop is done: out.empty() marks the earliest period with activity just
    // while periods are added in time order.
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

// Stores the index of a place and not the pointer, so the result does not depend on the list of
// places. A null place leaves its index unset and the state tells why.
CountryEntries::CountryEntries(const Place* b, PeriodState bs, const Place* e, PeriodState es)
    : beginState(bs), endState(es) {
    if (b) begin = b->index;
    if (e) end = e->index;
}

std::vector<WorkPeriod> workPeriods(const Timeline& tl, const std::vector<Place>& places,
                                    const PlaceCoverage& coverage) {
    if (tl.segs.empty()) return {};
    return periodsWithActivity(tl, places, coverage, Bounds{tl.dataStart, tl.dataEnd});
}

std::vector<WorkPeriod> sessionWorkPeriods(const std::vector<Seg>& slotSegs, Instant firstDay,
                                           const std::vector<Place>& places, const CardSession& session,
                                           const PlaceCoverage& coverage) {
    std::vector<Seg> segs = clipToSession(slotSegs, session);
    // Also protects front() and back() below.
    if (segs.empty()) return {};
    Bounds data{segs.front().st, segs.back().en};
    data.insertedBeforeData = session.inserted < firstDay;
    // One minute before the insertion, so that a period starting with it lies inside the data: for
    // a card inserted at 08:00 the bound is 07:59, and an absent begin entry can be reported.
    data.dataStart = session.inserted - minute(1);
    // Puts the end of the data far beyond a finished session, so its last period is not taken for
    // ongoing. An open session keeps the end of its last segment.
    if (session.ended) data.dataEnd = *session.ended + kSessionAfterEnd;
    // Moves the segments away, so the bounds have to be read from them before this.
    return periodsWithActivity(timelineOf(std::move(segs), nullptr), places, coverage, data);
}

std::vector<WorkPeriod> workPeriods(const Days& days, const std::vector<Place>& places,
                                    const std::optional<CardSession>& session, const PlaceCoverage& coverage,
                                    Slot slot) {
    std::vector<Seg> segs = absSegments(days, nullptr, slot);
    // front() needs at least one day, hence the test for empty days.
    if (session)
        return sessionWorkPeriods(segs, days.empty() ? Instant{} : days.front().base, places, *session, coverage);
    return workPeriods(timelineOf(std::move(segs), nullptr), places, coverage);
}

}  // namespace kv
