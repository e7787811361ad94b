// The sections of a driver-card summary, each a function of the decoder's
// output. They may throw; the card normalizer runs each one guarded.
#pragma once

#include "common/value.h"

namespace kv {

// Card and holder identification, or null without an identification block.
Value cardIdentity(const Record& raw);
// Day records with segments and totals, ascending by date.
List cardDays(const Record& raw);

// Record lists, newest first (controls: second generation first).
List cardVehicles(const Record& raw);
List cardPlaces(const Record& raw);
List cardEvents(const Record& raw);
List cardFaults(const Record& raw);
List cardControls(const Record& raw);
List cardSpecificConditions(const Record& raw);
List cardGnss(const Record& raw);
List cardBorders(const Record& raw);
List cardLoads(const Record& raw);

// How far back the card's place records are complete: {capacity, count,
// full, oldest, checkable_from}.
Record placeCoverage(const Record& raw, const List& places);

}  // namespace kv
