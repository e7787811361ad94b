// The per-driver analysis of a vehicle unit: the unit's activity timeline
// cut into one set of days per driver card (the times the card was in a
// slot), the rest and time reports of each driver, their results gathered
// and tagged with the driver, and the driving done with no card in the
// driver slot.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/value.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/context.h"
#include "engine/analysis/rest_report.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/violation.h"

namespace kv {

// One driver's part of a unit's analysis.
struct DriverResult {
    int64_t days = 0;     // the driver's days
    DriverTag tag;        // his name and card number
    TimeSummary summary;  // of his own time report
};

// The unit's reports: every driver's rows and violations tagged with him,
// and the driving without a card.
struct UnitReports {
    std::vector<DriverResult> drivers;
    RestReportResult rest;  // rests, breaks and counters; its violations are not listed
    TimeReportResult time;  // violations, periods and weeks; counted per driver only, not finalized
};

// The reports of the drivers; none when the summary has no days. ctx may be
// null. Reads the unit's days and card insertions; cardIW: the summary's
// card_iw records they were read from (a driver's name and card as shown).
std::optional<UnitReports> vuPerDriver(const AnalysisInput& in, const List& cardIW, const Ctx* ctx);

// The days of one driver card as vuPerDriver cuts them from the unit's
// days: every segment moved to the driver slot with a card, team when a
// card was in the other slot; dates ascending. Empty for a card the unit
// never saw.
Days vuDriverDays(const AnalysisInput& in, std::string_view cardNumber);

}  // namespace kv
