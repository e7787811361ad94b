// The per-driver analysis of a vehicle unit: the unit's activity timeline
// cut into one set of days per driver card (the times the card was in a
// slot), the rest and time reports of each driver, their results gathered
// and tagged with the driver, and the driving done with no card in the
// driver slot.
#pragma once

#include <string_view>

#include "common/value.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/context.h"

namespace kv {

// {drivers, rest_report {rests, breaks, summary}, time_report {violations,
// periods, weeks, summary}}; an empty record when the summary has no days.
// ctx may be null. Reads the unit's days and card insertions; cardIW: the
// summary's card_iw records they were read from (a driver's name and card
// as shown).
Record vuPerDriver(const AnalysisInput& in, const List& cardIW, const Ctx* ctx);

// The days of one driver card as vuPerDriver cuts them from the unit's
// days: every segment moved to the driver slot with a card, team when a
// card was in the other slot; dates ascending. Empty for a card the unit
// never saw.
Days vuDriverDays(const AnalysisInput& in, std::string_view cardNumber);

}  // namespace kv
