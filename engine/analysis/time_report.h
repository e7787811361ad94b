// The driving and working time report: the driver's timeline cut into
// working days (the time between two daily rests of 7 hours or more), each
// judged against Regulation (EC) 561/2006 (daily driving 9 h, 10 h at most
// twice a week, the Article 12 exception) and Directive 2002/15/EC (breaks
// in working time, night work), and the weeks of the data (weekly_time.h).
// The rest report's violations are taken over; the caller sorts and counts
// them all once (finalize) after the last check has added its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/context.h"
#include "engine/analysis/rest_report.h"
#include "engine/analysis/timeline.h"
#include "engine/analysis/violation.h"
#include "engine/core/vocab.h"

namespace kv {

// One working day as judged (a row of the report's "periods").
struct WorkingDay {
    Instant start, end;
    int64_t avail = 0, drive = 0, work = 0, working = 0;
    int64_t night = 0;  // minutes of driving and other work at night
    std::string note;
    bool ongoing = false;  // reaches the end of the data
    bool partial = false;  // begun before the data (or before the activity is known)
    Status status = Status::Ok;
    std::optional<DriverTag> driver;  // set in a unit's analysis
};

// One week from Monday 00:00 UTC.
struct WeekRow {
    Instant monday;
    std::vector<std::string> aetr;  // the AETR-only countries of the week
    int64_t avail = 0, drive = 0, work = 0, working = 0;
    Minutes twoWeeks;  // driving of this week and the one before, when there is one before
    std::string note;
    bool partial = false;
    Status status = Status::Ok;
    std::optional<DriverTag> driver;
};

struct TimeCounters {
    int64_t avgWeekWorking = 0, fullWeeks = 0, extendedDays = 0;
};

struct TimeSummary {
    std::optional<TimeCounters> counters;     // none for the report without activity
    bool perDriver = false;                   // a unit's gathered report: counted per driver only
    std::optional<ViolationCounters> totals;  // set when the report is finalized
};

struct TimeReportResult {
    std::vector<Violation> violations;  // latest first once finalized
    std::vector<WorkingDay> periods;    // latest first
    std::vector<WeekRow> weeks;         // latest first
    TimeSummary summary;
};

// Orders the report's violations (violation.h) and counts them in its summary.
TimeReportResult finalize(TimeReportResult report);

// The report over the driver slot's timeline (restBlocks of the days with
// ctx), which the rest report shares. restReport is the RestReport of the
// same timeline, or null; its violations are appended
// after the report's own. ctx may be null (no AETR weeks, no out-of-scope
// driving). Without any activity segment the report is empty. The report
// is not finalized: its violations are in emission order and it has no
// counters until the caller finalizes it.
// knownFrom: the moment from which the driver's activity is known although
// the data begin earlier (his card's insertion into a unit); a working day
// that begins then or later is judged as a whole.
TimeReportResult TimeReport(const Timeline& tl, const RestReportResult* restReport, const Ctx* ctx,
                            std::optional<Instant> knownFrom = std::nullopt);

}  // namespace kv
