// The per-driver analysis of a vehicle unit: the unit's activity timeline
// cut into one set of days per driver card (the times the card was in a
// slot), the rest and time reports of each driver, their results gathered
// and tagged with the driver, and the driving done with no card in the
// driver slot.
#pragma once

#include <string_view>

#include "common/value.h"
#include "engine/analysis/context.h"

namespace kv {

// {drivers, rest_report {rests, breaks, summary}, time_report {violations,
// periods, weeks, summary}}; an empty record when the summary has no days.
// ctx may be null. Reads the summary's days and card_iw; writes nothing.
Record vuPerDriver(const Record& summary, const Ctx* ctx);

// The day records {date, segments} of one driver card as vuPerDriver cuts
// them from the unit's days: every segment moved to the slot "driver",
// team when a card was in the other slot; dates ascending. Empty for a card
// the unit never saw.
List vuDriverDays(const Record& summary, std::string_view cardNumber);

}  // namespace kv
