// The driving and working time report: the driver's timeline cut into
// working days (the time between two daily rests of 7 hours or more), each
// judged against Regulation (EC) 561/2006 (daily driving 9 h, 10 h at most
// twice a week, the Article 12 exception) and Directive 2002/15/EC (breaks
// in working time, night work), and the weeks of the data (weekly_time.h).
// The rest report's violations are taken over, and all are sorted and
// counted.
#pragma once

#include <optional>

#include "common/value.h"
#include "engine/analysis/context.h"
#include "engine/analysis/timeline.h"

namespace kv {

// The report {violations, periods, weeks, summary} over the day records
// (in their order; only read). restReport is the RestReport of the same
// days, or null; its violations are appended after the report's own. ctx
// may be null (no AETR weeks, no out-of-scope driving). Without any
// activity segment the report has empty lists and an empty summary record;
// otherwise it is finalized (violations latest first, counters in summary
// next to avg_week_working, full_weeks and extended_days).
// knownFrom: the moment from which the driver's activity is known although
// the data begin earlier (his card's insertion into a unit); a working day
// that begins then or later is judged as a whole.
Record TimeReport(const DayList& days, const Record* restReport, const Ctx* ctx,
                  std::optional<Instant> knownFrom = std::nullopt);
// The same over the slot's timeline (restBlocks of the days with ctx), when
// the caller shares it with the rest report.
Record TimeReport(const Timeline& tl, const Record* restReport, const Ctx* ctx,
                  std::optional<Instant> knownFrom = std::nullopt);

}  // namespace kv
