// The sections of a vehicle-unit summary, each a function of the decoder's
// output. They may throw; the unit normalizer runs each one guarded.
#pragma once

#include "common/value.h"

namespace kv {

// Vehicle, clock, downloadable period, slots, last download, company locks
// and controls; the first-generation block first, the second-generation
// block filling what it leaves empty.
Record vuOverview(const Record& raw);

// The seven lists collected in one pass over the unit's day blocks, in
// reading order (not yet sorted, card sessions not yet deduplicated).
struct VuActivityLists {
    List days, cardIW, places, specificConditions, gnss, borders, loads;
};
// Appends to out as it reads, so that whatever was collected before a
// failure stays in out.
void vuActivities(const Record& raw, VuActivityLists& out);
// Card sessions seen in several day blocks kept once (by card number, slot
// and insertion time), completed with the latest withdrawal.
List dedupeIW(const List& sessions);

// {events, faults, overspeed, overspeed_control, time_adjustments}.
Record vuEventsAndFaults(const Record& raw);

// {identification, sensor, calibrations, cards, power_interruptions}.
Record vuTechnical(const Record& raw);

// Speed blocks {begin, speeds}, ascending by begin.
List vuDetailedSpeed(const Record& raw);

}  // namespace kv
