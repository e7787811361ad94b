// The rest report: daily and weekly rests, rests on a ferry or train and
// continuous driving, judged against Regulation (EC) 561/2006 and the AETR
// agreement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/context.h"
#include "engine/analysis/timeline.h"
#include "engine/analysis/violation.h"
#include "engine/core/vocab.h"

namespace kv {

// Whether a reduced weekly rest was compensated: by the rest that began at
// `at` (Ok), or not by the deadline `at` (Missing), or not yet (Pending).
enum class CompState : uint8_t { Ok, Missing, Pending };
struct Compensation {
    CompState state;
    Instant at;
};

// One row of the report: a rest of 3 hours or more as it was judged.
struct RestRow {
    Instant start, end;
    int64_t minutes = 0;
    int64_t nodata = 0;  // minutes no segment covers
    Minutes sincePrev;   // since the end of the previous reference rest
    Minutes norm, diff;
    RestKind kind = RestKind::AtDataStart;
    int reducedCount = 0;  // numbers a reduced daily rest
    Status status = Status::Ok;
    std::string note;
    bool crew = false;
    bool weekly = false;  // 24 hours or more
    Minutes sinceWeekly;  // since the end of the last weekly rest
    std::optional<Compensation> comp;
    // Index into the report's violations: the first one emitted for this
    // rest, whose classification a row that is against the rules shows.
    std::optional<size_t> violation;
    std::optional<DriverTag> driver;  // set in a unit's analysis
};

// A stretch of driving over 4 h 30 min without the break.
struct BreakRow {
    Instant start, exceededAt, end;
    int64_t drive = 0, over = 0;
    size_t violation = 0;  // index into the report's violations (continuous_drive)
    std::optional<DriverTag> driver;
};

struct RestCounters {
    int64_t weekly = 0, daily = 0, bad = 0, warn = 0, breaksBad = 0;
    std::optional<int64_t> crew, ferry;  // counted for a card; a unit's gathered report has none
};

struct RestReportResult {
    std::vector<RestRow> rests;    // latest first
    std::vector<BreakRow> breaks;  // latest first
    // In emission order (the time report takes them over and orders them).
    std::vector<Violation> violations;
    bool listsViolations = true;          // a unit's gathered report keeps them out of its record
    std::optional<RestCounters> summary;  // none for the report without rests
};

// The report over the driver slot's timeline (restBlocks of the days with
// ctx), which the time report shares. ctx may be null. Without any rest
// block the report has no rows and no counters.
RestReportResult RestReport(const Timeline& tl, const Ctx* ctx);

}  // namespace kv
