// The work periods and card sessions written as the summary's
// "work_periods" records.
#pragma once

#include <vector>

#include "common/value.h"
#include "engine/analysis/vu_sessions.h"
#include "engine/analysis/work_periods.h"

namespace kv {

// {avail, begin, begin_state, drive, end, end_entry, end_state, minutes,
// missing, start, work} for each period, in the given order; begin and
// end_entry are copies of the place records named (places: the list the
// periods' place positions refer to), or null.
List workPeriodRecords(const std::vector<WorkPeriod>& periods, const List& places);

// A unit's work periods and sessions, in the given order: a work period's
// record with the session's card, name, slot (from its first insertion
// record in cardIW) and sessions; a session without activity as {begin,
// begin_state, end, end_entry, end_state, minutes, missing, start} with the
// same four, its end and minutes null while it has no withdrawal.
List unitPeriodRecords(const std::vector<UnitPeriod>& periods, const List& places, const List& cardIW);

}  // namespace kv
