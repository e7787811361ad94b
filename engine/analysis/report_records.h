// The one conversion from the analysis' results to the summary's records:
// the rest report, the time report and their violations, key for key as
// the summary's JSON shows them. Nothing else of the analysis makes records
// of its results.
#pragma once

#include <optional>
#include <vector>

#include "common/value.h"
#include "engine/analysis/rest_report.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/violation.h"
#include "engine/analysis/vu_drivers.h"

namespace kv {

// eu, eu_label, eu_ref, fine_bgn, fine_eur, fine_ref, rule, rule_name.
Record classificationRecord(const Classification& c);

// A violation with its Bulgarian "text", its message and parameters, and
// its driver when it has one. The writers take the results over: their
// texts move into the records.
Record violationRecord(Violation v);
List violationList(std::vector<Violation> violations);

// bad, warn, by_category, by_eu, fine_bgn, fine_eur.
Record countersRecord(const ViolationCounters& c);

// {rests, breaks, violations, summary}; a unit's gathered report has no
// violations. A row that is against the rules shows the classification of
// its violation.
Record restReportRecord(RestReportResult report);

// {violations, periods, weeks, summary}. restViolations: the records of
// the rest report's violations, when they are written: a violation taken
// over from there is a copy of its record.
Record timeReportRecord(TimeReportResult report, const List* restViolations = nullptr);
Record weekRecord(WeekRow& week);
Record timeSummaryRecord(const TimeSummary& summary);

// The per-driver summaries of a unit: {days, driver, driver_card, summary}.
List driverRecords(std::vector<DriverResult> drivers);

// Stores the reports of an analysis as the summary's rest_report and
// time_report; a report that is absent (its step failed) is stored as an
// empty record.
void storeReports(Record& summary, std::optional<RestReportResult> rest, std::optional<TimeReportResult> time);

}  // namespace kv
