/*
 * Turns a driver's timeline into rows for working days and weeks, with their violations. The
 * events are first cut into days at each long rest that is not the first part of a split daily
 * rest. One judge then takes the days in time order, because the week's count of driving
 * extensions and the Article 12 allowances build up from day to day. The weekly report runs after
 * the last day, since it needs those allowances, and copies of the rest report's violations
 * follow. Rows are built earliest first and reversed at the end, while the violations stay in
 * emission order until finalize.
 */
#include "time_report.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/legal_limits.h"
#include "engine/analysis/weekly_time.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"

namespace kv {

namespace {

using timerep::WeekAllowances;
using timerep::withArticle12;

// Minutes.

struct Threshold {
    int64_t after;     // working minutes
    int64_t required;  // break minutes
};
// Each pair is tested on its own: 550 working minutes whose 30 minutes of break all come before
// minute 360 meet the first and miss the second by 15.
constexpr Threshold kBreakThresholds[] = {{360, 30}, {540, 45}};

struct Item {
    Instant st, en;
    Activity act;
    int64_t m = 0;
};

// A working day as it is cut from the timeline.
struct DayCut {
    // The end is that of the last event other than rest, so a trailing rest does not lengthen the
    // day.
    Instant start, end;
    int64_t drive = 0, work = 0, avail = 0;
    std::vector<Item> items;
    int64_t nextRest = 0;  // the daily rest that ends the day, when it ends inside the data
};

// Walks the merged events once. A day opens at the first event that is not rest and closes at a
// rest that ends a working day; shorter rests in between become items of the day, so that the
// break rules can see them.
std::vector<DayCut> workingDays(const Timeline& tl) {
    std::vector<DayCut> out;
    bool open = false;  // out.back() is the day being built
    // Rests of 7 h or more that are the first part of a split daily rest do not end the day.
    const std::vector<bool>& firstPart = tl.splitFirstPart;
    for (const TimelineEvent& e : timelineEvents(tl, false)) {
        const int64_t m = mins(e.st, e.en);
        const bool rest = e.act == Activity::Rest;
        // The flags run parallel to the timeline's blocks, so the event's block index must be
        // checked before it is used as a subscript.
        const bool splitFirstPart = e.block != TimelineEvent::kNoBlock && firstPart[e.block];
        if (rest && m >= limits::kWorkingDayEndRest && !splitFirstPart) {
            // A rest that reaches the end of the data may still be running and its full length is
            // unknown, so nextRest stays 0 and no Article 12 allowance can follow from it.
            if (open && e.en < tl.dataEnd) out.back().nextRest = m;
            open = false;
            continue;
        }
        // A rest before the first activity belongs to no day.
        if (rest && !open) continue;
        if (!open) {
            out.emplace_back();
            out.back().start = e.st;
            out.back().end = e.en;
            open = true;
        }
        DayCut& cur = out.back();
        cur.items.push_back({e.st, e.en, e.act, m});
        // Rest is kept as an item but moves neither the totals nor the end of the day.
        // Availability and other activity do move the end, and may also open a day.
        if (rest) continue;
        cur.end = e.en;
        switch (e.act) {
            case Activity::Drive: cur.drive += m; break;
            case Activity::Work: cur.work += m; break;
            case Activity::Avail: cur.avail += m; break;
            case Activity::Rest:
            case Activity::Other: break;
        }
    }
    return out;
}

void appendNote(std::string& note, std::string_view text) {
    if (!note.empty()) note += "; ";
    note += text;
}

// Judges the working days in time order, keeping the week's extension count
// and Article 12 allowances.
class DayJudge {
public:
    DayJudge(const Timeline& tl, const Ctx* ctx, std::vector<Violation>& violations, std::optional<Instant> knownFrom)
        : tl_(tl), ctx_(ctx), violations_(violations), knownFrom_(knownFrom) {}

    // The order of the checks matters. dailyDriving assigns the note and may set the status to
    // Warn, so it runs before anything is appended to the note and before the break and night
    // checks, whose Bad must not be overwritten.
    WorkingDay judge(DayCut& day) {
        // Drops the rests that follow the last activity: they are no breaks within the day, and
        // article12 must not take one for the break before the last driving.
        std::erase_if(day.items, [&](const Item& it) { return !(it.st < day.end); });
        // A day that begins exactly where the data begin may have started earlier, so it counts as
        // started only when knownFrom vouches for that moment.
        const bool started = day.start > tl_.dataStart || (knownFrom_ && !(day.start < *knownFrom_));
        const bool ended = day.end < tl_.dataEnd;
        const Instant monday = mondayOf(day.start);

        bool nobreak = true;
        for (const Item& it : day.items)
            if (it.act == Activity::Rest && it.m >= limits::kWorkingBreakPart) nobreak = false;

        Status status = Status::Ok;
        std::string note;
        dailyDriving(day, monday, nobreak, status, note);
        if (!started) appendNote(note, "Започнал преди изтегления период");
        if (!ended) appendNote(note, "Тече към момента на изтегляне");
        workingTimeBreaks(day, status);

        int64_t night = 0;
        for (const Item& it : day.items)
            if (it.act == Activity::Drive || it.act == Activity::Work) night += nightMinutes(it.st, it.en);
        const int64_t working = day.drive + day.work;
        // Without the day's true beginning its working time is incomplete, so a partial day is not
        // judged for night work.
        if (night > 0 && working > limits::kNightWorkWorkingMax && started)
            nightWork(day, night, working, status, note);

        WorkingDay row;
        row.start = day.start;
        row.end = day.end;
        row.avail = day.avail;
        row.drive = day.drive;
        row.work = day.work;
        row.working = working;
        row.night = night;
        row.note = std::move(note);
        row.ongoing = !ended;
        row.partial = !started;
        row.status = status;
        return row;
    }

    const WeekAllowances& allowances() const { return allowances_; }

private:
    const Timeline& tl_;
    const Ctx* ctx_;
    std::vector<Violation>& violations_;
    const std::optional<Instant> knownFrom_;  // activity known from here on, though the data begin earlier
    std::map<Instant, int> extensions_;  // per week's Monday
    WeekAllowances allowances_;

    // The Article 12 allowance of a working day for an excess of the given
    // minutes over its driving limit.
    int64_t article12(const DayCut& day, int64_t excess) const {
        // Zero means that no complete rest after the day is known.
        if (day.nextRest == 0) return 0;
        if (!aetrWeek(ctx_, day.start).empty() || !aetrWeek(ctx_, day.end).empty()) return 0;
        if (excess <= limits::kArticle12Extension && day.nextRest >= limits::kWeeklyRestReduced)
            return limits::kArticle12Extension;
        // The longer allowance also needs a long enough break before the final stretch of driving.
        // Walking back from the end finds the last such break and sums the driving after it.
        if (excess <= limits::kArticle12ExtensionLong && day.nextRest >= limits::kWeeklyRestRegular) {
            int64_t after = 0;
            bool breakMet = false;
            for (auto it = day.items.rbegin(); it != day.items.rend(); ++it) {
                if (it->act == Activity::Rest && it->m >= limits::kArticle12BreakBefore) {
                    breakMet = true;
                    break;
                }
                if (it->act == Activity::Drive) after += it->m;
            }
            // The driving after the break must fit inside the excess: with an excess of 90
            // minutes, 80 minutes driven after the break pass and 100 do not. A break with no
            // driving after it gives nothing.
            if (breakMet && after > 0 && excess >= after) return limits::kArticle12ExtensionLong;
        }
        return 0;
    }

    // Keeps the largest allowance of the week, not the sum. Zero returns early so that no empty
    // entry is created for the Monday.
    void grant(Instant monday, int64_t allowance) {
        if (allowance <= 0) return;
        int64_t& a = allowances_[monday];
        a = std::max(a, allowance);
    }

    // The limit depends on the extensions left in the week of the day's start. For 630 minutes
    // driven, the excess is 30 over the extended 10 h while an extension is left, but 90 over the
    // plain 9 h once both are used.
    void dailyDriving(const DayCut& day, Instant monday, bool nobreak, Status& status, std::string& note) {
        const int64_t d = day.drive;
        if (d <= limits::kDailyDrivingMax) return;
        int& count = extensions_[monday];
        if (count >= limits::kDailyDrivingExtensionsPerWeek) {
            const int64_t a = article12(day, d - limits::kDailyDrivingMax);
            note = "Над 9 ч, а двете удължения за седмицата вече са използвани";
            drivingViolation(RuleId::DailyDriveNoext, day,
                             RuleMessage("daily_drive_noext").with("week", dateISO(monday)), limits::kDailyDrivingMax,
                             nobreak, a, status, note);
            grant(monday, a);
            return;
        }
        // The extension is used up even when the day goes beyond the extended limit too.
        const int n = ++count;
        if (d <= limits::kDailyDrivingExtended) {
            note = "Удължено (над 9 ч) — " + std::to_string(n) + "-во от 2 позволени за седмицата";
            status = Status::Warn;
            return;
        }
        const int64_t a = article12(day, d - limits::kDailyDrivingExtended);
        // Set before the call, because drivingViolation appends its Article 12 remark to this
        // text.
        note = "Над удължените 10 ч с " + hmf(d - limits::kDailyDrivingExtended);
        drivingViolation(RuleId::DailyDriveExt, day, RuleMessage("daily_drive_ext").with("extension", n),
                         limits::kDailyDrivingExtended, nobreak, a, status, note);
        grant(monday, a);
    }

    void drivingViolation(RuleId key, const DayCut& day, RuleMessage message, int64_t norm, bool nobreak,
                          int64_t allowance, Status& status, std::string& note) {
        if (allowance > 0) {
            note += "; възможно чл. 12";
            withArticle12(message, allowance);
        }
        // With an Article 12 allowance the excess may be lawful: shown, not counted.
        const bool mayBeLawful = allowance > 0;
        status = mayBeLawful ? Status::Warn : Status::Bad;
        ViolationContext context;
        context.nobreak = nobreak;
        context.art12 = mayBeLawful;
        violations_.push_back(violation(key, day.start, std::move(message), norm, context, day.drive, day.drive - norm,
                                        mayBeLawful ? Severity::Warn : Severity::Bad, day.end));
    }

    // Compares the breaks taken so far with the work done so far, so a break taken after a
    // threshold is passed cannot repair it. Availability and other activity count neither as work
    // nor as break.
    void workingTimeBreaks(const DayCut& day, Status& status) {
        int64_t worked = 0, breaks = 0;
        // Each threshold is reported at most once a day; one long item can pass both.
        bool reported[std::size(kBreakThresholds)] = {};
        for (const Item& it : day.items) {
            if (it.act == Activity::Rest) {
                if (it.m >= limits::kWorkingBreakPart) breaks += it.m;
                continue;
            }
            if (it.act != Activity::Drive && it.act != Activity::Work) continue;
            for (size_t k = 0; k < std::size(kBreakThresholds); ++k) {
                const Threshold th = kBreakThresholds[k];
                if (reported[k] || !(worked + it.m > th.after) || breaks >= th.required) continue;
                reported[k] = true;
                status = Status::Bad;
                // The violation begins at the minute the threshold is reached: with 300 minutes
                // worked, 15 of break and an item of 100 minutes, it starts 60 minutes into the
                // item and lacks 15. The offset is not negative, since a threshold passed by an
                // earlier item was either reported or covered by breaks, and breaks only grow.
                violations_.push_back(violation(RuleId::WorkBreaks, it.st + minute(th.after - worked),
                                                RuleMessage("work_breaks").with("hours", th.after / 60), th.required,
                                                {}, breaks, th.required - breaks, Severity::Bad, it.en));
            }
            worked += it.m;
        }
    }

    void nightWork(const DayCut& day, int64_t night, int64_t working, Status& status, std::string& note) {
        appendNote(note, "Нощен труд и над 10 ч работно време (+" + hmf(working - limits::kNightWorkWorkingMax) + ")");
        status = Status::Bad;
        violations_.push_back(violation(RuleId::NightWork, day.start, RuleMessage("night_work").with("night", night),
                                        limits::kNightWorkWorkingMax, {}, working,
                                        working - limits::kNightWorkWorkingMax, Severity::Bad, day.end));
    }
};

}  // namespace

TimeReportResult finalize(TimeReportResult report) {
    report.summary.totals = finalize(report.violations);
    return report;
}

// The judge writes through a reference into report.violations, so the report must stay in place
// while days are judged.
TimeReportResult TimeReport(const Timeline& tl, const RestReportResult* restReport, const Ctx* ctx,
                            std::optional<Instant> knownFrom) {
    TimeReportResult report;
    if (tl.segs.empty()) return report;

    DayJudge judge(tl, ctx, report.violations, knownFrom);
    std::vector<DayCut> workDays = workingDays(tl);
    report.periods.reserve(workDays.size());
    for (DayCut& d : workDays) report.periods.push_back(judge.judge(d));

    // Must follow the loop above: the allowances are complete only when every day has been judged.
    timerep::WeeksResult weeks = timerep::weeklyTime(tl.segs, tl.dataStart, tl.dataEnd, ctx, judge.allowances());
    for (Violation& v : weeks.violations) report.violations.push_back(std::move(v));
    if (restReport)
        for (size_t i = 0; i < restReport->violations.size(); ++i) {
            report.violations.push_back(restReport->violations[i]);
            // The index into the rest report's own list ties the copy to its source after finalize
            // has reordered this one.
            report.violations.back().fromRest = i;
        }

    TimeCounters counters;
    counters.avgWeekWorking = weeks.avgWeekWorking;
    counters.fullWeeks = weeks.fullWeeks;
    // An extended day that is Bad for its breaks or night work is left out, while one over the
    // limit with a possible Article 12 allowance is Warn and counts.
    for (const WorkingDay& p : report.periods)
        if (p.status == Status::Warn && p.drive > limits::kDailyDrivingMax) ++counters.extendedDays;
    report.summary.counters = counters;

    std::reverse(report.periods.begin(), report.periods.end());
    report.weeks = std::move(weeks.rows);
    std::reverse(report.weeks.begin(), report.weeks.end());
    return report;
}

}  // namespace kv
