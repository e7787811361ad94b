#include "vu_drivers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/legal_limits.h"
#include "engine/analysis/rest_report.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/timeline.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

constexpr int64_t kJoinGapMinutes = 30;    // driving without a card this close is one stretch
constexpr int64_t kShortStretchMinutes = 5;  // shorter stretches are probably manoeuvres

// One stay of a card in a slot.
struct Iv {
    Instant a, b;
    bool codriver = false;
};

// One driver, by card number.
struct Driver {
    std::string_view number;
    Value name;
    Value card;
    std::vector<Iv> iv;
};

// The intervals of all cards in one slot, sorted by start, with the running
// maximum of their ends: does any of them overlap [from, to) strictly?
class SlotCards {
public:
    void add(const Iv& iv) { ivs_.push_back(iv); }
    void prepare() {
        std::stable_sort(ivs_.begin(), ivs_.end(), [](const Iv& x, const Iv& y) { return x.a < y.a; });
        maxEnd_.clear();
        for (const Iv& iv : ivs_) maxEnd_.push_back(maxEnd_.empty() ? iv.b : std::max(maxEnd_.back(), iv.b));
    }
    bool overlaps(Instant from, Instant to) const {
        auto n = size_t(std::lower_bound(ivs_.begin(), ivs_.end(), to, [](const Iv& x, Instant t) { return x.a < t; }) -
                        ivs_.begin());
        return n > 0 && maxEnd_[n - 1] > from;
    }

private:
    std::vector<Iv> ivs_;
    std::vector<Instant> maxEnd_;
};

struct Drivers {
    std::vector<Driver> list;
    SlotCards driverSlot, codriverSlot;
};

// One usable insertion record.
struct Insertion {
    const CardInsertion* r;
    std::string_view number;
    Instant ins;
    std::optional<Instant> wd;
    bool codriver;
};

// Where a record without a withdrawal ends: at the next insertion of the
// same card, or of any card into the same slot; at the end of the data when
// there is none. byTime holds the records sorted by insertion.
Instant openEnd(const std::vector<const Insertion*>& byTime, size_t at, Instant dataEnd) {
    const Insertion& x = *byTime[at];
    for (size_t j = at + 1; j < byTime.size(); ++j) {
        const Insertion& y = *byTime[j];
        if (y.ins > x.ins && (y.number == x.number || y.codriver == x.codriver)) return y.ins;
    }
    return dataEnd;
}

// A driver's stays in time order, each cut where the next begins, so that no
// minute is counted twice.
void withoutOverlaps(std::vector<Iv>& iv) {
    std::stable_sort(iv.begin(), iv.end(), [](const Iv& x, const Iv& y) { return x.a < y.a; });
    for (size_t i = 0; i + 1 < iv.size(); ++i)
        if (iv[i].b > iv[i + 1].a) iv[i].b = std::max(iv[i].a, iv[i + 1].a);
}

// cardIW: the insertions read, and the records they were read from (the
// driver's name and card are taken from his first).
Drivers driversOf(const std::vector<CardInsertion>& cardIW, const List& iwRecords, Instant dataEnd) {
    std::vector<Insertion> records;
    for (const CardInsertion& r : cardIW) {
        if (r.number.empty() || !r.inserted) continue;
        records.push_back(Insertion{&r, r.number, *r.inserted, r.withdrawn, r.codriver});
    }
    std::vector<const Insertion*> byTime;
    byTime.reserve(records.size());
    for (const Insertion& x : records) byTime.push_back(&x);
    std::stable_sort(byTime.begin(), byTime.end(), [](const Insertion* x, const Insertion* y) { return x->ins < y->ins; });
    std::unordered_map<const Insertion*, Instant> ends;
    for (size_t i = 0; i < byTime.size(); ++i)
        ends.emplace(byTime[i], byTime[i]->wd ? *byTime[i]->wd : openEnd(byTime, i, dataEnd));

    Drivers d;
    std::unordered_map<std::string_view, size_t> index;
    for (const Insertion& x : records) {
        auto [it, fresh] = index.emplace(x.number, d.list.size());
        if (fresh) {
            const Record& r = x.r->index < iwRecords.size() ? orRecord(iwRecords[x.r->index]) : orRecord(Value());
            d.list.push_back(Driver{x.number, r.at("name"), r.at("card"), {}});
        }
        d.list[it->second].iv.push_back(Iv{x.ins, ends.at(&x), x.codriver});
    }
    for (Driver& drv : d.list) {
        withoutOverlaps(drv.iv);
        for (const Iv& iv : drv.iv) (iv.codriver ? d.codriverSlot : d.driverSlot).add(iv);
    }
    d.driverSlot.prepare();
    d.codriverSlot.prepare();
    return d;
}

Segment driverSegment(int64_t start, int64_t end, const Segment& from, bool team) {
    Segment s;
    s.slot = Slot::Driver;
    s.start = start;
    s.end = end;
    s.act = from.act;
    s.other = from.other;
    s.card = true;
    s.team = team;
    return s;
}

// The driver's own days: the unit's segments clipped to the times his card
// was in the segment's slot, all moved to the driver slot.
Days driverDays(const Days& days, const Driver& drv, const Drivers& all) {
    std::map<std::string_view, Day> byDate;
    for (const Day& day : days) {
        const Instant base = day.base;
        for (const Segment& seg : day.segments) {
            if (!seg.slot) continue;
            const bool codriver = *seg.slot == Slot::Codriver;
            const Instant st = atMinute(base, seg.start);
            const Instant en = atMinute(base, seg.end);
            const SlotCards& other = codriver ? all.driverSlot : all.codriverSlot;
            for (const Iv& iv : drv.iv) {
                if (iv.codriver != codriver || !(en > iv.a && st < iv.b)) continue;
                const Instant cs = std::max(st, iv.a), ce = std::min(en, iv.b);
                const int64_t a = mins(base, cs), b = mins(base, ce);
                if (b <= a) continue;
                auto [it, fresh] = byDate.try_emplace(day.date);
                if (fresh) {
                    it->second.date = day.date;
                    it->second.base = base;
                }
                it->second.segments.push_back(driverSegment(a, b, seg, other.overlaps(cs, ce)));
            }
        }
    }
    Days out;
    out.reserve(byDate.size());
    for (auto& [date, day] : byDate) {
        std::stable_sort(day.segments.begin(), day.segments.end(),
                         [](const Segment& x, const Segment& y) { return x.start < y.start; });
        out.push_back(std::move(day));
    }
    return out;
}

// Moves the items to the end of to, each tagged with its driver; the
// driver's report is done with.
template <class T>
void appendTagged(std::vector<T>& to, std::vector<T>& items, const DriverTag& tag) {
    for (T& item : items) {
        item.driver = tag;
        to.push_back(std::move(item));
    }
}

// A card that went in after the unit's data began went in at a known moment:
// the driver's working day is judged from there (what he did before is not
// known, so this only adds what the unit itself shows).
std::optional<Instant> knownStart(const Days& unitDays, const Driver& drv) {
    if (drv.iv.empty() || !(drv.iv.front().a > unitDays.front().base)) return std::nullopt;
    return drv.iv.front().a;
}

void analyseDriver(const Days& unitDays, const Driver& drv, const Drivers& all, const Ctx& ctx, UnitReports& g) {
    const Days days = driverDays(unitDays, drv, all);
    if (days.empty()) return;
    const Timeline tl = restBlocks(days, &ctx);  // one timeline for both reports
    RestReportResult rest = RestReport(tl, &ctx);
    // Each driver's report is counted (his summary) and ordered on its own.
    TimeReportResult time = finalize(TimeReport(tl, &rest, &ctx, knownStart(unitDays, drv)));
    const DriverTag tag{drv.name, get(drv.card, "number")};
    // The rows' violations are found in the gathered list after those of the drivers before.
    const size_t offset = g.rest.violations.size();
    for (RestRow& r : rest.rests)
        if (r.violation) *r.violation += offset;
    for (BreakRow& b : rest.breaks) b.violation += offset;
    for (Violation& v : time.violations)
        if (v.fromRest) *v.fromRest += offset;
    appendTagged(g.rest.rests, rest.rests, tag);
    appendTagged(g.rest.breaks, rest.breaks, tag);
    appendTagged(g.rest.violations, rest.violations, tag);
    appendTagged(g.time.violations, time.violations, tag);
    appendTagged(g.time.periods, time.periods, tag);
    appendTagged(g.time.weeks, time.weeks, tag);
    g.drivers.push_back(DriverResult{int64_t(days.size()), tag, std::move(time.summary)});
}

// Stretches of driving with no card in the driver slot, joined across gaps
// of up to 30 minutes.
struct Stretch {
    Instant st, en;
    int64_t m = 0;
};

std::vector<Stretch> drivingWithoutCard(const Days& days) {
    std::vector<Stretch> out;
    // Card status kept apart: driving on after the card is pulled is never
    // absorbed by the carded driving before it.
    for (const Seg& s : absSegments(days, nullptr, Slot::Driver, true)) {
        if (s.act != Activity::Drive || s.card) continue;
        const int64_t m = mins(s.st, s.en);
        if (!out.empty() && !(s.st > out.back().en + minute(kJoinGapMinutes))) {
            out.back().en = s.en;
            out.back().m += m;
        } else {
            out.push_back(Stretch{s.st, s.en, m});
        }
    }
    return out;
}

Violation withoutCardViolation(const Stretch& s) {
    RuleMessage message("drive_without_card");
    const bool brief = s.m < kShortStretchMinutes;
    if (brief) message.then("short_move");
    return violation(RuleId::DriveWithoutCard, s.st, std::move(message), std::nullopt, {}, s.m, s.m,
                     brief ? Severity::Warn : Severity::Bad, s.en);
}

// The counters of the gathered rests (no crew or ferry count per unit).
RestCounters restSummary(const std::vector<RestRow>& rests, size_t breaks) {
    RestCounters s;
    for (const RestRow& r : rests) {
        if (r.minutes >= limits::kWeeklyRestReduced)
            ++s.weekly;
        else if (r.minutes >= limits::kDailyRestReduced)
            ++s.daily;
        if (r.status == Status::Bad) ++s.bad;
        if (r.status == Status::Warn) ++s.warn;
    }
    s.breaksBad = int64_t(breaks);
    return s;
}

std::string driverText(const std::optional<DriverTag>& d) { return d ? str(d->name) : std::string(); }

Instant dataEndOf(const Days& days) { return days.back().base + std::chrono::hours(24); }

}  // namespace

Days vuDriverDays(const AnalysisInput& in, std::string_view cardNumber) {
    if (in.days.empty()) return {};
    const Drivers all = driversOf(in.cardIW, List{}, dataEndOf(in.days));
    for (const Driver& drv : all.list)
        if (drv.number == cardNumber) return driverDays(in.days, drv, all);
    return {};
}

std::optional<UnitReports> vuPerDriver(const AnalysisInput& in, const List& cardIW, const Ctx* ctx) {
    const Days& days = in.days;
    if (days.empty()) return std::nullopt;
    const Drivers all = driversOf(in.cardIW, cardIW, dataEndOf(days));
    Ctx driverCtx = ctx ? *ctx : Ctx{};
    driverCtx.partial = true;

    UnitReports g;
    for (const Driver& drv : all.list) analyseDriver(days, drv, all, driverCtx, g);
    for (const Stretch& s : drivingWithoutCard(days)) g.time.violations.push_back(withoutCardViolation(s));

    RestReportResult& rest = g.rest;
    rest.listsViolations = false;
    rest.summary = restSummary(rest.rests, rest.breaks.size());
    sortByKey(
        rest.rests, [](const RestRow& r) { return iso(r.start); }, true);
    sortByKey(
        rest.breaks, [](const BreakRow& b) { return iso(b.start); }, true);

    TimeReportResult& time = g.time;
    sortByKey(
        time.periods, [](const WorkingDay& p) { return iso(p.start); }, true);
    sortByKey(
        time.weeks, [](const WeekRow& w) { return driverText(w.driver); }, true);
    sortByKey(
        time.weeks, [](const WeekRow& w) { return dateISO(w.monday); }, true);
    time.summary.perDriver = true;
    return g;
}

}  // namespace kv
