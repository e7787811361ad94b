/*
 * Judges the rests and the continuous driving of one timeline and collects rows, violations and
 * counters. RestReport picks the blocks long enough to matter, and RestPass walks them in time
 * order, carrying the end of the previous rest, the weekly clock, the count of reduced rests and a
 * pending split from one to the next. The weekly checks then work on the finished rows, breakRows
 * adds the driving stretches, and the counters are taken. Rows point to violations by index and
 * weekly records point to rows by index, so violations are appended at the end and the rows are
 * reversed only after the checks.
 */
#include "rest_report.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "common/instant.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/legal_limits.h"
#include "engine/analysis/weekly_rest.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"

namespace kv {

namespace {

using rest::noteAdd;
using rest::RestRows;
using rest::shortTime;
using rest::WeeklyRest;

constexpr auto kHour = std::chrono::hours(1);

// Fields not copied here keep their defaults, so a row whose classification brings no status stays
// Ok.
RestRow makeRow(const Block& b) {
    RestRow row;
    row.start = b.start;
    row.end = b.end;
    row.minutes = b.minutes;
    row.nodata = b.nodata;
    return row;
}

struct RowClass {
    RestKind kind;
    std::optional<int64_t> norm;
    std::optional<Status> status;  // none: unchanged
    int reducedCount = 0;          // the number of a reduced daily rest
};

// The main pass over the rests: one row per listed rest, the weekly rest
// records, and the violations of daily and weekly rests.
class RestPass {
public:
    // The pass keeps references to the timeline, the rests and the violations, so they must
    // outlive it, and the rests must not be resized while it runs.
    RestPass(const Timeline& tl, const std::vector<Block>& rests, std::vector<bool> longFirst,
             std::vector<Violation>& violations)
        : tl_(tl), rests_(rests), violations_(violations), crew_(tl.segs), longFirst_(std::move(longFirst)) {}

    // The order matters: visit relies on state left by earlier rests, and the final check needs
    // the end of the last weekly rest.
    void run() {
        for (size_t i = 0; i < rests_.size(); ++i) visit(i);
        sixDaysAtEnd();
    }

    RestRows& rows() { return rows_; }
    const std::vector<WeeklyRest>& weekly() const { return weekly_; }

private:
    const Timeline& tl_;
    const std::vector<Block>& rests_;
    std::vector<Violation>& violations_;
    const CrewIndex crew_;
    const std::vector<bool> longFirst_;  // rests of 7 h up to 9 h that a second part completes

    RestRows rows_;
    std::optional<size_t> rowViolation_;  // the first violation emitted for the rest being visited
    std::vector<WeeklyRest> weekly_;
    // A split first part or a dropped short rest leaves this unchanged, so the window of the next
    // rest still counts from the rest before it.
    std::optional<Instant> prevEnd_;        // end of the previous reference rest
    std::optional<Instant> lastWeeklyEnd_;  // end of the last weekly rest
    int reducedCount_ = 0;                  // reduced daily rests since the last weekly rest
    bool splitPending_ = false;             // a first part of a split rest is waiting

    void emit(RuleId key, const Block& r, const RuleMessage& message, int64_t norm, int64_t actual, int64_t over) {
        // Read before the push, the size is the index of the violation about to be added. Later
        // violations of the same rest do not replace it.
        if (!rowViolation_) rowViolation_ = violations_.size();
        violations_.push_back(violation(key, r.start, message, norm, {}, actual, over, Severity::Bad, r.end));
    }

    bool laterLongRest(size_t i) const {
        for (size_t j = i + 1; j < rests_.size(); ++j)
            if (rests_[j].minutes >= limits::kDailyRestSplitSecondPart) return true;
        return false;
    }

    void visit(size_t i) {
        const Block& r = rests_[i];
        rowViolation_.reset();
        RestRow row = makeRow(r);
        // The comparisons are strict: a rest that touches either edge of the data may be longer
        // than what is seen, so it counts as not started or not ended.
        const bool started = r.start > tl_.dataStart;
        const bool ended = r.end < tl_.dataEnd;

        if (prevEnd_) row.sincePrev = mins(*prevEnd_, r.start);
        if (r.ferry)
            noteAdd(row, "Ферибот/влак (чл. 9): прекъсната " + std::to_string(r.interruptions) + " път(и), общо " +
                             std::to_string(r.interruptMin) + " мин — брои се като една почивка");

        if (!started) {
            row.kind = RestKind::AtDataStart;
            row.status = Status::Info;
            row.note = "Започнала преди изтегления период — пълната продължителност не е известна";
            add(std::move(row));
            // The full length is unknown, but the end is real, so it serves as the reference for
            // the next rest. If the visible part alone reaches a weekly rest, it also starts the
            // weekly clock, without a record in weekly_.
            prevEnd_ = r.end;
            if (r.minutes >= limits::kWeeklyRestReduced) lastWeeklyEnd_ = r.end;
            return;
        }

        const bool crew = prevEnd_ && crew_.between(*prevEnd_, r.start);
        row.crew = crew;
        const int windowHours = crew ? limits::kDailyRestWindowMultiManningHours : limits::kDailyRestWindowHours;
        // u is the part of the rest inside the window that opens at the end of the previous rest.
        // With a 24-hour window, a previous end at 06:00 and a rest from 22:00 to 08:00, the rest
        // has 600 minutes but u is 480. A rest beginning after the window has closed would give a
        // negative span, hence the floor of 0. Without a reference, or while the rest is ongoing,
        // u is the whole length.
        int64_t u = r.minutes;
        if (prevEnd_ && ended)
            u = std::max<int64_t>(0, std::min(r.minutes, mins(r.start, *prevEnd_ + kHour * windowHours)));

        std::optional<RowClass> cls = classifyRest(r, row, crew, ended, u);
        // The row may already have been moved into the list, so it must not be touched again.
        // Leaving here also keeps prevEnd_ and splitPending_ as classifyShort left them.
        if (!cls) return;  // dropped, or listed as a split first part
        row.kind = cls->kind;
        row.reducedCount = cls->reducedCount;
        row.norm = cls->norm;
        if (cls->status) row.status = *cls->status;

        // The difference uses the full length, while the daily violations are measured with u; the
        // note below explains the gap to the reader.
        if (cls->norm && *cls->norm != 0) row.diff = r.minutes - *cls->norm;
        if (prevEnd_ && ended && r.minutes < limits::kWeeklyRestReduced && u < r.minutes)
            noteAdd(row, "Почивката е " + hmf(r.minutes) + ", но в " + std::to_string(windowHours) +
                             "-часовия прозорец след предишната почивка попадат само " + hmf(u));
        if (!ended) {
            row.status = Status::Info;
            noteAdd(row, "Продължава към момента на изтегляне");
        }
        // This comes after the Info for ongoing rests, so that a late start can still turn the
        // status to Bad, and before add, because the weekly record takes the index of the next
        // row.
        if (r.minutes >= limits::kWeeklyRestReduced) weeklyRest(r, row, ended);

        prevEnd_ = r.end;
        add(std::move(row));
        // A first part can be completed only by the next regular row, whatever that row turned out
        // to be.
        splitPending_ = false;
    }

    void add(RestRow row) {
        row.violation = rowViolation_;
        rows_.push_back(std::move(row));
    }

    // The kind, norm and status of a rest, emitting its violation. nullopt
    // when the rest gets no regular row (dropped, or a split first part,
    // which is listed here).
    std::optional<RowClass> classifyRest(const Block& r, RestRow& row, bool crew, bool ended, int64_t u) {
        // The tests run from the longest rest down, and each relies on the ones above having
        // failed. Weekly rests are measured by their full length, since the daily window does not
        // apply to them.
        if (r.minutes >= limits::kWeeklyRestRegular)
            return RowClass{RestKind::WeeklyRegular, limits::kWeeklyRestRegular, std::nullopt};
        if (r.minutes >= limits::kWeeklyRestReduced) {
            noteAdd(row, "Под 45 ч с " + hmf(limits::kWeeklyRestRegular - r.minutes) + " — изисква компенсация");
            // The norm is the regular 45 hours, so diff shows what is to be compensated: a rest of
            // 30 hours gives 1800 - 2700 = -900 minutes.
            return RowClass{RestKind::WeeklyReduced, limits::kWeeklyRestRegular, Status::Warn};
        }
        // Returning here keeps crew rests out of the count of reduced daily rests. One that is
        // still ongoing is not yet judged.
        if (crew && r.minutes >= limits::kWorkingDayEndRest) {
            RowClass c{RestKind::DailyCrew, limits::kDailyRestMultiManning, std::nullopt};
            if (u < limits::kDailyRestMultiManning && ended) {
                c.status = Status::Bad;
                emit(RuleId::DailyRestCrew, r, RuleMessage("daily_rest_crew"), limits::kDailyRestMultiManning, u,
                     limits::kDailyRestMultiManning - u);
            }
            return c;
        }
        if (u >= limits::kDailyRestRegular)
            return RowClass{RestKind::DailyRegular, limits::kDailyRestRegular, std::nullopt};
        // Tested before the reduced cases, so that a completed split rest neither uses up a
        // reduced rest nor fails because none is left.
        if (u >= limits::kDailyRestReduced && splitPending_)
            return RowClass{RestKind::DailySplit, limits::kDailyRestSplitSecondPart, std::nullopt};
        if (u >= limits::kDailyRestReduced && reducedCount_ >= limits::kDailyRestsReducedMax) {
            emit(RuleId::DailyRestRegular, r, RuleMessage("daily_rest_regular.reduced_used"), limits::kDailyRestRegular,
                 u, limits::kDailyRestRegular - u);
            return RowClass{RestKind::DailyReducedOverLimit, limits::kDailyRestRegular, Status::Bad};
        }
        if (u >= limits::kDailyRestReduced) {
            // Counted before it is returned, so the first reduced rest after a weekly one has
            // number 1.
            ++reducedCount_;
            return RowClass{RestKind::DailyReduced, limits::kDailyRestReduced, Status::Warn, reducedCount_};
        }
        return classifyShort(r, row, ended, u);
    }

    std::optional<RowClass> classifyShort(const Block& r, RestRow& row, bool ended, int64_t u) {
        // Too short to end the working day, or marked as a long first part. It is listed if a
        // second part can follow and dropped if not; both ways return nullopt, so the day goes on.
        if (r.minutes < limits::kWorkingDayEndRest || longFirst_[indexOf(r)]) {
            if (longFirst_[indexOf(r)] || laterLongRest(indexOf(r))) {
                row.kind = RestKind::SplitFirstPart;
                row.norm = limits::kDailyRestSplitFirstPart;
                row.status = Status::Info;
                add(std::move(row));
                splitPending_ = true;
            }
            return std::nullopt;
        }
        // An ongoing rest may still reach its norm, so no violation is emitted.
        if (!ended) return RowClass{RestKind::DailyOngoing, limits::kDailyRestReduced, std::nullopt};
        RowClass c{RestKind::Short, limits::kDailyRestReduced, Status::Bad};
        RuleId key = RuleId::DailyRestReduced;
        const char* piece = "daily_rest.short";
        // A waiting first part takes precedence over used-up reduced rests. Only the latter raises
        // the norm to the regular daily rest, so the same u then gives a larger shortfall.
        if (splitPending_) {
            c.kind = RestKind::SplitSecondPartShort;
            key = RuleId::DailyRestSplit;
            piece = "daily_rest.split_second_short";
        } else if (reducedCount_ >= limits::kDailyRestsReducedMax) {
            c = {RestKind::ShortNoReduced, limits::kDailyRestRegular, Status::Bad};
            key = RuleId::DailyRestRegular;
            piece = "daily_rest.short_no_reduced";
        }
        emit(key, r, RuleMessage(piece), *c.norm, u, *c.norm - u);
        return c;
    }

    // Works by address, so r must be an element of rests_ itself; a copy would give a meaningless
    // index.
    size_t indexOf(const Block& r) const { return size_t(&r - rests_.data()); }

    void weeklyRest(const Block& r, RestRow& row, bool ended) {
        row.weekly = true;
        // A weekly rest that has begun too late is late whether or not it has ended yet.
        if (lastWeeklyEnd_) {
            const int64_t since = mins(*lastWeeklyEnd_, r.start);
            row.sinceWeekly = since;
            // A rest that starts exactly when due is in time. Six times 24 hours are 8640 minutes,
            // so a start after 8700 is late, and the violation runs from the due moment to the
            // start of the rest.
            if (since > limits::kWeeklyRestDueAfter) {
                row.status = Status::Bad;
                noteAdd(row, "Започната след 6×24 ч от предишната седмична (" + hmf(since) + " ч)");
                violations_.push_back(violation(RuleId::SixDays, *lastWeeklyEnd_ + minute(limits::kWeeklyRestDueAfter),
                                                RuleMessage("six_days.late"), limits::kWeeklyRestDueAfter, {}, since,
                                                std::nullopt, Severity::Bad, r.start));
            }
        }
        // rows_.size() is the index this rest's row will get, because visit adds that row next.
        weekly_.push_back({rows_.size(), r, r.minutes < limits::kWeeklyRestRegular, !ended});
        lastWeeklyEnd_ = r.end;
        // A weekly rest, reduced or regular, makes the full number of reduced daily rests
        // available again.
        reducedCount_ = 0;
    }

    void sixDaysAtEnd() {
        // Without a known weekly rest there is nothing to count from, so nothing is reported.
        // Otherwise the data must reach past the due moment.
        if (!lastWeeklyEnd_ || !(tl_.dataEnd > *lastWeeklyEnd_ + minute(limits::kWeeklyRestDueAfter))) return;
        if (!weekly_.empty() && weekly_.back().ongoing) return;
        const int64_t since = mins(*lastWeeklyEnd_, tl_.dataEnd);
        violations_.push_back(violation(RuleId::SixDays, *lastWeeklyEnd_ + minute(limits::kWeeklyRestDueAfter),
                                        RuleMessage("six_days.none_yet"), limits::kWeeklyRestDueAfter, {}, since,
                                        std::nullopt, Severity::Bad, tl_.dataEnd));
    }
};

// ---------------------------------------------------------------- breaks

struct Stretch {
    Instant start, exceededAt, end;
    int64_t drive = 0;
};

// Stretches of driving over 4 h 30 min without a break of 45 minutes (or
// 15 then 30).
std::vector<Stretch> longStretches(const Timeline& tl) {
    std::vector<Stretch> out;
    std::optional<Instant> start;
    // Driving minutes since the last sufficient break; other work and shorter rests do not reset
    // them.
    int64_t driven = 0;
    bool part15 = false, reported = false;
    for (const TimelineEvent& e : timelineEvents(tl, true)) {
        const int64_t w = mins(e.st, e.en);
        switch (e.act) {
            case Activity::Rest:
                // The order of the parts counts: 15 then 30 minutes resets the driving, but 30
                // then 15 does not, since the 30 merely sets part15 and the 15 is too short for a
                // second part.
                if (w >= limits::kBreak || (w >= limits::kBreakSecondPart && part15)) {
                    start.reset();
                    driven = 0;
                    part15 = reported = false;
                } else if (w >= limits::kBreakFirstPart) {
                    part15 = true;
                }
                break;
            case Activity::Drive: {
                if (!start) start = e.st;
                const int64_t total = driven + w;
                if (!reported && total > limits::kContinuousDrivingMax) {
                    // The limit falls inside this event. With 200 minutes driven and 100 more from
                    // 12:00, the 270 are reached after 70 minutes, at 13:10. The drive of 0 is
                    // filled in just below.
                    out.push_back({*start, e.st + minute(limits::kContinuousDrivingMax - driven), e.en, 0});
                    reported = true;
                }
                // Driving that follows before a sufficient break extends the same stretch instead
                // of opening another.
                if (reported) {
                    out.back().drive = total;
                    out.back().end = e.en;
                }
                driven = total;
                break;
            }
            case Activity::Avail:
            case Activity::Work:
            case Activity::Other: break;
        }
    }
    return out;
}

std::vector<BreakRow> breakRows(const Timeline& tl, std::vector<Violation>& violations) {
    std::vector<BreakRow> breaks;
    for (const Stretch& s : longStretches(tl)) {
        BreakRow b;
        b.start = s.start;
        b.exceededAt = s.exceededAt;
        b.end = s.end;
        b.drive = s.drive;
        b.over = s.drive - limits::kContinuousDrivingMax;
        // The row shows the classification of its violation: same rule, actual and excess.
        b.violation = violations.size();
        // Must directly follow the line that takes the index, or the row would point to another
        // violation.
        violations.push_back(violation(RuleId::ContinuousDrive, s.exceededAt,
                                       RuleMessage("continuous_drive").with("started", shortTime(iso(s.start))),
                                       limits::kContinuousDrivingMax, {}, s.drive, std::nullopt, Severity::Bad, s.end));
        breaks.push_back(std::move(b));
    }
    return breaks;
}

// ------------------------------------------------------------ finishing

RestCounters counters(const RestRows& rows, const Timeline& tl, size_t breaks) {
    RestCounters s;
    // Set to 0 so that both counters are present even when nothing is counted.
    s.crew = 0;
    s.ferry = 0;
    for (const RestRow& r : rows) {
        // Sorted by full length, not by kind, so a row shorter than a reduced daily rest counts as
        // neither weekly nor daily.
        if (r.minutes >= limits::kWeeklyRestReduced)
            ++s.weekly;
        else if (r.minutes >= limits::kDailyRestReduced)
            ++s.daily;
        if (r.status == Status::Bad) ++s.bad;
        if (r.status == Status::Warn) ++s.warn;
        if (r.crew) ++*s.crew;
    }
    // Counts the timeline's blocks, including those too short to have a row.
    for (const Block& b : tl.blocks)
        if (b.ferry) ++*s.ferry;
    s.breaksBad = int64_t(breaks);
    return s;
}

}  // namespace

RestReportResult RestReport(const Timeline& tl, const Ctx* ctx) {
    RestReportResult report;
    if (tl.blocks.empty()) return report;

    std::vector<Block> rests;
    std::vector<bool> longFirst;
    for (size_t i = 0; i < tl.blocks.size(); ++i)
        if (tl.blocks[i].minutes >= limits::kDailyRestSplitFirstPart) {
            // The two vectors grow together, so a rest and its flag share an index.
            rests.push_back(tl.blocks[i]);
            longFirst.push_back(tl.splitFirstPart[i]);
        }

    RestPass pass(tl, rests, std::move(longFirst), report.violations);
    pass.run();
    RestRows& rows = pass.rows();

    const rest::WeeklyInput weekly{pass.weekly(), rests, tl.dataStart, tl.dataEnd, ctx};
    // The weekly records name rows by their position in time order, so both checks must run before
    // the rows are reversed.
    rest::checkConsecutiveReduced(weekly, rows, report.violations);
    rest::checkCompensation(weekly, rows, report.violations);

    report.breaks = breakRows(tl, report.violations);
    // Taken after the weekly checks, so that a status they change is counted as it is shown.
    report.summary = counters(rows, tl, report.breaks.size());
    // Reversing rows and breaks leaves their violation indices valid, because the violations keep
    // their order.
    std::reverse(rows.begin(), rows.end());
    std::reverse(report.breaks.begin(), report.breaks.end());
    report.rests = std::move(rows);
    return report;
}

}  // namespace kv
