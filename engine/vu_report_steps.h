// The steps of the card analysis that the vehicle-unit analysis repeats per
// card session and per driver, in the shapes the unit analysis calls them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "context.h"
#include "timeline.h"
#include "util.h"
#include "value.h"

namespace kv {

// Work periods of one card session (from ins to end; no end while the card
// is still inserted) on one slot's timeline, with the card's own place
// entries and no place coverage. Newest first.
List sessionWorkPeriods(const DayList& days, const List& places, Instant ins, std::optional<Instant> end,
                        std::string_view slot);

// The driving and working time report over days, taking over the rest
// report's violations.
Record timeReport(const DayList& days, const Record& restReport, const Ctx* ctx);

// The report with a missing_country violation for every work period that
// lacks a country entry, finalized.
Record addMissingCountries(Record report, const std::vector<const Record*>& workPeriods, std::string_view kind);

}  // namespace kv
