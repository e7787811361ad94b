// Two record-keeping duties of the driver, checked on a finished time
// report: the country entry at the begin and the end of each work period,
// and the manual entry of the time spent away from the vehicle (the card
// out of the tachograph with nothing entered for it).
#pragma once

#include <string_view>
#include <vector>

#include "common/value.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/timeline.h"

namespace kv {

// Appends a missing_country violation for every work period whose
// "missing" is truthy; the caller finalizes the report. Its time and end are the
// period's start and end as read. For kind "vu" the violations name the
// driver (the period's name and card number).
TimeReportResult AddMissingCountries(TimeReportResult report, const std::vector<const Record*>& workPeriods,
                                     std::string_view kind);

// Appends a manual_entry_missing violation for every stretch of the driver
// slot without a card and without a manual entry (and every gap between
// records) that lies inside the data and is shorter than a day, and
// finalizes the report. days are walked in the given order.
TimeReportResult AddUnrecorded(TimeReportResult report, const Days& days);

}  // namespace kv
