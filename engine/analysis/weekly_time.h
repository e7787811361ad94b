// The week part of the driving and working time report: weekly driving
// (56 h, with the Article 12 exception), driving in two consecutive weeks
// (90 h), the working week of Directive 2002/15/EC (60 h, 48 h on average)
// and the weeks spent in countries that apply only AETR. Weeks run from
// Monday 00:00 UTC.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/analysis/context.h"
#include "engine/analysis/rule_text.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/timeline.h"
#include "engine/analysis/violation.h"

namespace kv::timerep {

// Adds the sentence that explains the Article 12 exception for an allowance
// of the given minutes; shared by the daily and the weekly driving checks.
void withArticle12(RuleMessage& message, int64_t allowance);

// Per week's Monday: the largest Article 12 allowance granted to a working
// day that starts in that week.
using WeekAllowances = std::map<Instant, int64_t>;

struct WeeksResult {
    std::vector<WeekRow> rows;          // week rows in time order
    std::vector<Violation> violations;  // weekly_drive, fortnight_drive, work_week_60 per week, then work_avg_48
    int64_t avgWeekWorking = 0;
    int64_t fullWeeks = 0;
};

// The week rows over [dataStart, dataEnd] from every non-rest segment
// (ferry interruptions included). ctx may be null (no AETR weeks).
WeeksResult weeklyTime(const std::vector<Seg>& segs, Instant dataStart, Instant dataEnd, const Ctx* ctx,
                       const WeekAllowances& allowances);

}  // namespace kv::timerep
