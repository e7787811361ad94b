// Two record-keeping duties of the driver, checked on a finished time
// report: the country entry at the begin and the end of each work period,
// and the manual entry of the time spent away from the vehicle (the card
// out of the tachograph with nothing entered for it).
#pragma once

#include <vector>

#include "common/value.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/timeline.h"
#include "engine/analysis/vu_sessions.h"
#include "engine/analysis/work_periods.h"

namespace kv {

// Appends a missing_country violation for every work period of a card
// whose country entry is missing at its begin or its end; its time and end
// are the period's. The caller finalizes the report.
TimeReportResult AddMissingCountries(TimeReportResult report, const std::vector<WorkPeriod>& periods);

// The same for a unit's work periods and card sessions; the violations name
// the driver (the name and card number of the session's first insertion
// record in cardIW, the summary's card_iw). A session's time is its
// insertion as recorded, its end its withdrawal (null without one).
TimeReportResult AddMissingCountries(TimeReportResult report, const std::vector<UnitPeriod>& periods,
                                     const List& cardIW);

// Appends a manual_entry_missing violation for every stretch of the driver
// slot without a card and without a manual entry (and every gap between
// records) that lies inside the data and is shorter than a day, and
// finalizes the report. days are walked in the given order.
TimeReportResult AddUnrecorded(TimeReportResult report, const Days& days);

}  // namespace kv
