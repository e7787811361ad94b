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

// Everything gathered over the drivers.
struct Gathered {
    List drivers, rests, breaks, violations, periods, weeks;
};

// Moves the items of report[key] (a list) to the end of to, each record
// tagged with its driver; report is the driver's own and done with.
void appendTagged(List& to, Record& report, std::string_view key, const Value& name, const Value& number) {
    Value* from = report.find(key);
    List* items = from ? from->list() : nullptr;
    if (!items) return;
    for (Value& v : *items) {
        if (Record* r = v.record()) {
            r->set("driver", name);
            r->set("driver_card", number);
        }
        to.push_back(std::move(v));
    }
}

// A card that went in after the unit's data began went in at a known moment:
// the driver's working day is judged from there (what he did before is not
// known, so this only adds what the unit itself shows).
std::optional<Instant> knownStart(const Days& unitDays, const Driver& drv) {
    if (drv.iv.empty() || !(drv.iv.front().a > unitDays.front().base)) return std::nullopt;
    return drv.iv.front().a;
}

void analyseDriver(const Days& unitDays, const Driver& drv, const Drivers& all, const Ctx& ctx, Gathered& g) {
    const Days days = driverDays(unitDays, drv, all);
    if (days.empty()) return;
    const Timeline tl = restBlocks(days, &ctx);  // one timeline for both reports
    Record rest = RestReport(tl, &ctx);
    Record time = TimeReport(tl, &rest, &ctx, knownStart(unitDays, drv));
    const Value number = get(drv.card, "number");
    appendTagged(g.rests, rest, "rests", drv.name, number);
    appendTagged(g.breaks, rest, "breaks", drv.name, number);
    appendTagged(g.violations, time, "violations", drv.name, number);
    appendTagged(g.periods, time, "periods", drv.name, number);
    appendTagged(g.weeks, time, "weeks", drv.name, number);
    Record summary;
    summary.reserve(4);
    summary.set("days", int64_t(days.size()));
    summary.set("driver", drv.name);
    summary.set("driver_card", number);
    Value* ts = time.find("summary");
    summary.set("summary", ts && ts->isRecord() ? std::move(*ts) : Value(Record{}));
    g.drivers.emplace_back(std::move(summary));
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

Record withoutCardViolation(const Stretch& s) {
    RuleMessage message("drive_without_card");
    const bool brief = s.m < kShortStretchMinutes;
    if (brief) message.then("short_move");
    return violation(RuleId::DriveWithoutCard, instantValue(s.st), message, std::nullopt, nullptr, s.m, s.m,
                     brief ? Severity::Warn : Severity::Bad, instantValue(s.en));
}

Record restSummary(const List& rests, const List& breaks) {
    int64_t weekly = 0, daily = 0, bad = 0, warn = 0;
    for (const auto& v : rests) {
        const Record& r = orRecord(v);
        const int64_t m = toInt(r.at("minutes")).value_or(0);
        if (m >= 1440) ++weekly;
        else if (m >= 540) ++daily;
        const std::optional<Status> status = statusOf(str(r.at("status")));
        if (status == Status::Bad) ++bad;
        if (status == Status::Warn) ++warn;
    }
    Record s;
    s.reserve(5);
    s.set("bad", bad);
    s.set("breaks_bad", int64_t(breaks.size()));
    s.set("daily", daily);
    s.set("warn", warn);
    s.set("weekly", weekly);
    return s;
}

Instant dataEndOf(const Days& days) { return days.back().base + std::chrono::hours(24); }

}  // namespace

Days vuDriverDays(const AnalysisInput& in, std::string_view cardNumber) {
    if (in.days.empty()) return {};
    const Drivers all = driversOf(in.cardIW, List{}, dataEndOf(in.days));
    for (const Driver& drv : all.list)
        if (drv.number == cardNumber) return driverDays(in.days, drv, all);
    return {};
}

Record vuPerDriver(const AnalysisInput& in, const List& cardIW, const Ctx* ctx) {
    const Days& days = in.days;
    if (days.empty()) return {};
    const Drivers all = driversOf(in.cardIW, cardIW, dataEndOf(days));
    Ctx driverCtx = ctx ? *ctx : Ctx{};
    driverCtx.partial = true;

    Gathered g;
    for (const Driver& drv : all.list) analyseDriver(days, drv, all, driverCtx, g);
    for (const Stretch& s : drivingWithoutCard(days)) g.violations.emplace_back(withoutCardViolation(s));

    Record restReport;
    restReport.reserve(3);
    restReport.set("summary", restSummary(g.rests, g.breaks));
    sortByStr(g.rests, byTime("start"), true);
    sortByStr(g.breaks, byTime("start"), true);
    restReport.set("rests", std::move(g.rests));
    restReport.set("breaks", std::move(g.breaks));

    sortByStr(g.periods, byTime("start"), true);
    sortByStr(g.weeks, byTime("driver"), true);
    sortByStr(g.weeks, byTime("week"), true);
    Record timeSummary;
    timeSummary.reserve(3);
    timeSummary.set("avg_week_working", Value());
    timeSummary.set("full_weeks", Value());
    timeSummary.set("per_driver", true);
    Record times;
    times.reserve(4);
    times.set("periods", std::move(g.periods));
    times.set("summary", std::move(timeSummary));
    times.set("violations", std::move(g.violations));
    times.set("weeks", std::move(g.weeks));

    Record out;
    out.reserve(3);
    out.set("drivers", std::move(g.drivers));
    out.set("rest_report", std::move(restReport));
    out.set("time_report", std::move(times));
    return out;
}

}  // namespace kv
