/*
 * Sums driving, work and availability per calendar week, then walks the weeks in time order and
 * tests them against the weekly, two-week and working time limits. The walk hands the driving sum
 * of one week to the next, so weeks must be visited in order and without gaps. Rows and violations
 * collect in one result, which the average reads at the end, when the rows are complete.
 */
#include "weekly_time.h"

#include <chrono>
#include <optional>
#include <utility>

#include "common/instant.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/legal_limits.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"

namespace kv::timerep {

namespace {

// Minutes.

constexpr auto kDay = std::chrono::hours(24);

// Minutes. The zero defaults matter, because both the map's operator[] and a week without activity
// rely on them.
struct WeekSum {
    int64_t drive = 0, work = 0, avail = 0;
};

// The minutes of each non-rest segment, cut at every Monday 00:00 it spans.
std::map<Instant, WeekSum> weekCounters(const std::vector<Seg>& segs) {
    std::map<Instant, WeekSum> weeks;
    for (const Seg& s : segs) {
        // Points at the counter that the segment feeds. Rest and Other go on to the next segment
        // from inside the switch, so the pointer is set when the cutting loop runs.
        int64_t WeekSum::*field = nullptr;
        switch (s.act) {
            case Activity::Drive: field = &WeekSum::drive; break;
            case Activity::Work: field = &WeekSum::work; break;
            case Activity::Avail: field = &WeekSum::avail; break;
            case Activity::Rest:
            case Activity::Other: continue;
        }
        // A driving segment from Sunday 23:00 to Monday 02:00 adds 60 minutes to the first week
        // and 120 to the second. An empty segment adds nothing.
        for (Instant st = s.st; st < s.en;) {
            const Instant monday = mondayOf(st);
            const Instant next = monday + kDay * 7;
            const Instant stop = s.en < next ? s.en : next;
            weeks[monday].*field += mins(st, stop);
            st = stop;
        }
    }
    return weeks;
}

// Appends one row per call, plus the violations found for that week. It keeps references to the
// allowances and the result, so both must outlive it.
class WeekWalk {
public:
    WeekWalk(Instant dataStart, Instant dataEnd, const Ctx* ctx, const WeekAllowances& allowances, WeeksResult& out)
        : dataStart_(dataStart), dataEnd_(dataEnd), ctx_(ctx), allowances_(allowances), out_(out) {}

    // prevDrive is empty for the first week, which therefore has no two-week sum. The order of the
    // checks is also the order of the parts in the note.
    void week(Instant monday, const WeekSum& w, std::optional<int64_t> prevDrive) {
        const Instant next = monday + kDay * 7;
        std::string note;  // the parts, joined by "; "
        Status status = Status::Ok;
        // A partial week is still tested against the limits, since missing data could only add
        // minutes; it is left out of the average.
        const bool partial = monday < dataStart_ || next > dataEnd_;

        if (w.drive > limits::kWeeklyDrivingMax) weeklyDrive(monday, next, w.drive, note, status);

        std::vector<std::string> aetr = aetrWeek(ctx_, monday);
        if (!aetr.empty()) addPart(note, "AETR (" + joinStr(aetr, ", ") + ")");

        std::optional<int64_t> twoWeeks;
        if (prevDrive) twoWeeks = *prevDrive + w.drive;
        // Weeks of 50 and 42 hours pass the 56-hour limit singly but make 92 together, 2 hours
        // over. The violation spans both weeks, while the status goes on the row of the second.
        if (twoWeeks && *twoWeeks > limits::kFortnightlyDrivingMax) {
            addPart(note, "2 седмици над 90 ч (+" + hmf(*twoWeeks - limits::kFortnightlyDrivingMax) + ")");
            status = Status::Bad;
            RuleMessage message = RuleMessage("fortnight_drive")
                                      .with("from", dateISO(monday - kDay * 7))
                                      .with("to", dateISO(monday + kDay * 6));
            out_.violations.push_back(violation(RuleId::FortnightDrive, monday - kDay * 7, std::move(message),
                                                limits::kFortnightlyDrivingMax, {}, *twoWeeks,
                                                *twoWeeks - limits::kFortnightlyDrivingMax, Severity::Bad, next));
        }

        // Availability is shown in the row but does not count as working time.
        const int64_t working = w.drive + w.work;
        if (working > limits::kWeeklyWorkingMax) {
            addPart(note, "Работно време над 60 ч (+" + hmf(working - limits::kWeeklyWorkingMax) + ")");
            status = Status::Bad;
            out_.violations.push_back(violation(
                RuleId::WorkWeek60, monday, RuleMessage("work_week_60").with("week", dateISO(monday)),
                limits::kWeeklyWorkingMax, {}, working, working - limits::kWeeklyWorkingMax, Severity::Bad, next));
        } else if (working > limits::kWeeklyWorkingAverageMax && status == Status::Ok) {
            // Over 48 hours in a single week is no violation by itself, so this adds just a note
            // and a warning, and stays silent when a driving check has already changed the status.
            addPart(note, "Над 48 ч — допустимо, ако средното за 4 месеца е ≤ 48 ч");
            status = Status::Warn;
        }
        if (partial) addPart(note, "Непълна седмица в данните");

        WeekRow row;
        row.monday = monday;
        row.aetr = std::move(aetr);
        row.avail = w.avail;
        row.drive = w.drive;
        row.work = w.work;
        row.working = working;
        row.twoWeeks = twoWeeks;
        row.note = std::move(note);
        row.partial = partial;
        row.status = status;
        out_.rows.push_back(std::move(row));
    }

private:
    Instant dataStart_, dataEnd_;
    const Ctx* ctx_;
    const WeekAllowances& allowances_;
    WeeksResult& out_;

    // A part of the week's note, after those before it.
    static void addPart(std::string& note, std::string_view part) {
        if (!note.empty()) note += "; ";
        note += part;
    }

    // Expects driving above the weekly limit. The allowance helps when it covers the whole excess:
    // at 57 h 30 min the excess is 90 minutes, so an allowance of 120 gives a warning and one of
    // 60 leaves the violation bad.
    void weeklyDrive(Instant monday, Instant next, int64_t drive, std::string& note, Status& status) {
        const int64_t excess = drive - limits::kWeeklyDrivingMax;
        auto it = allowances_.find(monday);
        // A week without an entry has an allowance of 0, which cannot cover a positive excess.
        const int64_t allowance = it == allowances_.end() ? 0 : it->second;
        std::string part = "Шофиране над 56 ч (+" + hmf(excess) + ")";
        RuleMessage message = RuleMessage("weekly_drive").with("week", dateISO(monday));
        Severity severity = Severity::Bad;
        if (allowance < excess) {
            status = Status::Bad;
        } else {
            part += "; възможно чл. 12";
            severity = Severity::Warn;
            status = Status::Warn;
            withArticle12(message, allowance);
        }
        addPart(note, part);
        ViolationContext context;
        context.art12 = allowance >= excess;
        out_.violations.push_back(violation(RuleId::WeeklyDrive, monday, std::move(message), limits::kWeeklyDrivingMax,
                                            context, drive, excess, severity, next));
    }
};

// Averages the full weeks; without one the average stays 0 and no violation is made. Full weeks of
// 50, 47 and 49 hours give 2920 minutes, 40 above the 48-hour limit.
void average(WeeksResult& out) {
    int64_t n = 0, sum = 0;
    std::optional<Instant> firstFull;
    for (const WeekRow& r : out.rows) {
        if (r.partial) continue;
        if (!firstFull) firstFull = r.monday;
        ++n;
        sum += r.working;
    }
    out.fullWeeks = n;
    if (n == 0) return;
    // Integer division drops the fraction, so an average less than a minute over the limit does
    // not count as over.
    const int64_t avg = sum / n;
    out.avgWeekWorking = avg;
    if (avg <= limits::kWeeklyWorkingAverageMax) return;
    out.violations.push_back(violation(RuleId::WorkAvg48, *firstFull, RuleMessage("work_avg_48").with("weeks", n),
                                       limits::kWeeklyWorkingAverageMax, {}, avg,
                                       avg - limits::kWeeklyWorkingAverageMax, Severity::Warn));
}

}  // namespace

void withArticle12(RuleMessage& message, int64_t allowance) { message.then("article12").with("allowance", allowance); }

WeeksResult weeklyTime(const std::vector<Seg>& segs, Instant dataStart, Instant dataEnd, const Ctx* ctx,
                       const WeekAllowances& allowances) {
    WeeksResult out;
    const std::map<Instant, WeekSum> sums = weekCounters(segs);
    WeekWalk walk(dataStart, dataEnd, ctx, allowances, out);
    const Instant last = mondayOf(dataEnd);
    std::optional<int64_t> prevDrive;
    // Runs up to and including the week that holds dataEnd. Data ending exactly on a Monday 00:00
    // still give that week a row, marked partial.
    for (Instant m = mondayOf(dataStart); !(m > last); m = m + kDay * 7) {
        auto it = sums.find(m);
        // A week without segments is absent from the sums but needs a row, and its zero driving
        // must reach the next week's two-week sum.
        const WeekSum w = it == sums.end() ? WeekSum{} : it->second;
        walk.week(m, w, prevDrive);
        prevDrive = w.drive;
    }
    average(out);
    return out;
}

}  // namespace kv::timerep
