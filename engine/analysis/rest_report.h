// The rest report: daily and weekly rests, rests on a ferry or train and
// continuous driving, judged against Regulation (EC) 561/2006 and the AETR
// agreement.
#pragma once

#include "common/value.h"
#include "engine/analysis/context.h"
#include "engine/analysis/timeline.h"

namespace kv {

// The report {rests, breaks, violations, summary} over the summary's day
// records (in their order; only read). ctx may be null. Without any rest
// block the report has empty lists and an empty summary record.
// violations are in emission order (not sorted; the time report takes them
// over and finalizes).
Record RestReport(const DayList& days, const Ctx* ctx);
// The same over the slot's timeline (restBlocks of the days with ctx), when
// the caller shares it with the time report.
Record RestReport(const Timeline& tl, const Ctx* ctx);

}  // namespace kv
