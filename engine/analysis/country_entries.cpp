/*
 * Adds record-keeping violations to a time report that is passed in by value and handed back. The
 * AddMissingCountries overloads turn work periods, or a unit's periods and sessions, into
 * missing-country violations through one shared builder, and the unit variant also names the
 * driver. AddUnrecorded first walks the driver-slot segments of the days to collect stretches
 * without data, then filters them by position and length before reporting.
 */
#include "country_entries.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "common/instant.h"
#include "engine/analysis/legal.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

constexpr int64_t kDay = 1440;        // a stretch of a day or more without data is not reported
constexpr int64_t kShortWithdrawal = 5;

// The message piece that says which ends of a work period lack a country.
std::string_view missingEnds(const CountryEntries& e) {
    // Callers test missing() first: with neither end in the Missing state, the last return would
    // still name the end.
    const bool begin = e.beginState == PeriodState::Missing;
    const bool end = e.endState == PeriodState::Missing;
    if (begin && end) return "missing_country.both";
    return begin ? "missing_country.start" : "missing_country.end";
}

Violation missingCountry(const CountryEntries& e, Stamp start, Stamp end) {
    return violation(RuleId::MissingCountry, std::move(start), RuleMessage(std::string(missingEnds(e))), std::nullopt,
                     {}, std::nullopt, std::nullopt, Severity::Bad, std::move(end));
}

struct Interval {
    Instant a, b;
};

// Card-out stretches without a manual entry and gaps between records, in
// walk order, with the latest end seen.
struct Unrecorded {
    std::vector<Interval> intervals;
    std::optional<Instant> latest;
};

// What the check reads of a driver-slot segment, taken once.
struct SlotSeg {
    int64_t start = 0, end = 0;  // minutes of the day
    bool cardOut = false;        // the card was out and nothing was entered manually
};

// The day's driver-slot segments in the order of their start, into out
// (one buffer for all days).
void driverSegments(const Day& day, std::vector<SlotSeg>& out) {
    out.clear();
    for (const Segment& s : day.segments) {
        if (s.slot != Slot::Driver) continue;
        out.push_back({s.start, s.end, s.card == false && !s.team});
    }
    const auto byStart = [](const SlotSeg& x, const SlotSeg& y) { return x.start < y.start; };
    // The stable sort keeps segments with equal starts in their recorded order.
    if (!std::is_sorted(out.begin(), out.end(), byStart)) std::stable_sort(out.begin(), out.end(), byStart);
}

Unrecorded unrecordedIntervals(const Days& days) {
    Unrecorded out;
    std::vector<SlotSeg> segs;
    for (const Day& day : days) {
        driverSegments(day, segs);
        for (const SlotSeg& s : segs) {
            const Instant st = atMinute(day.base, s.start);
            const Instant en = atMinute(day.base, s.end);
            // The gap is measured from the latest end seen, not from the previous segment's end.
            // After 08:00-12:00 and 09:00-10:00, a segment starting at 13:00 yields the gap
            // 12:00-13:00.
            if (out.latest && st > *out.latest) out.intervals.push_back({*out.latest, st});
            if (s.cardOut) {
                // A card-out stretch that starts where the last interval ends extends it, so a gap
                // 10:00-10:30 followed by card-out 10:30-11:00 is judged as one hour. The length
                // limits in AddUnrecorded therefore apply to the joined stretch.
                if (!out.intervals.empty() && out.intervals.back().b == st) out.intervals.back().b = en;
                else out.intervals.push_back({st, en});
            }
            // Moves forward only; a short segment inside a longer one must not pull it back, or a
            // false gap would follow.
            if (!out.latest || en > *out.latest) out.latest = en;
        }
    }
    return out;
}

}  // namespace

TimeReportResult AddMissingCountries(TimeReportResult report, const std::vector<WorkPeriod>& periods) {
    for (const WorkPeriod& p : periods)
        if (p.entries.missing()) report.violations.push_back(missingCountry(p.entries, p.start, p.end));
    return report;
}

TimeReportResult AddMissingCountries(TimeReportResult report, const std::vector<UnitPeriod>& periods,
                                     const List& cardIW) {
    for (const UnitPeriod& u : periods) {
        const WorkPeriod* wp = std::get_if<WorkPeriod>(&u.what);
        const SessionWithoutActivity* session = std::get_if<SessionWithoutActivity>(&u.what);
        // Exactly one of the two pointers is expected to be set; session is dereferenced without a
        // check when the item is not a work period.
        const CountryEntries& e = wp ? wp->entries : session->entries;
        if (!e.missing()) continue;
        // A position outside cardIW falls back to the record made from a null value, so the
        // lookups below need no separate branch.
        const Record& firstIW = u.iw < cardIW.size() ? orRecord(cardIW[u.iw]) : orRecord(Value());
        Violation v = wp ? missingCountry(e, wp->start, wp->end)
                         : missingCountry(e, Stamp::read(firstIW.at("inserted")),
                                          session->withdrawn ? Stamp(*session->withdrawn) : Stamp());
        const Value& name = firstIW.at("name");
        // The message mentions the driver only when there is a name, while the driver tag below is
        // set in either case.
        if (truthy(name)) v.message.then("driver").with("driver", str(name));
        v.driver = DriverTag{name, get(firstIW, "card", "number")};
        report.violations.push_back(std::move(v));
    }
    return report;
}

TimeReportResult AddUnrecorded(TimeReportResult report, const Days& days) {
    std::vector<Violation>& out = report.violations;
    const Unrecorded u = unrecordedIntervals(days);
    if (!u.intervals.empty()) {
        // A non-empty interval list implies at least one day and a set latest end, so both reads
        // here are valid only inside this branch.
        const Instant dataStart = days.front().base;
        const Instant dataEnd = *u.latest;
        for (const Interval& iv : u.intervals) {
            const int64_t m = mins(iv.a, iv.b);
            // Both comparisons are strict, so an interval touching the first day's start or the
            // latest end is dropped. A stretch of 1439 minutes is still reported, one of 1440 is
            // not.
            if (!(iv.b < dataEnd) || !(iv.a > dataStart) || m >= kDay) continue;
            RuleMessage message("manual_entry_missing");
            Severity severity = Severity::Bad;
            // Four minutes give a warning with an extra message piece; five minutes are already a
            // full violation.
            if (m < kShortWithdrawal) {
                message.then("short_withdrawal");
                severity = Severity::Warn;
            }
            out.push_back(violation(RuleId::ManualEntryMissing, iv.a, std::move(message), std::nullopt, {}, m, m,
                                    severity, iv.b));
        }
    }
    return report;
}

}  // namespace kv
