/*
 * Analyses a vehicle-unit summary in three guarded steps: work periods, the reports per driver,
 * and the country check that completes the time report. A step that fails leaves an empty result,
 * and the later steps carry on with it. The work periods are stored at once, the drivers and
 * reports only after the last step.
 */
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/analyze.h"
#include "engine/analysis/context.h"
#include "engine/analysis/country_entries.h"
#include "engine/analysis/period_records.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/vu_drivers.h"
#include "engine/analysis/vu_sessions.h"
#include "engine/core/section_guard.h"
#include "engine/core/text.h"
#include "engine/core/value_views.h"

namespace kv {

void AnalyzeVU(Record& summary) {
    const AnalysisInput in = readAnalysisInput(summary);
    std::vector<UnitPeriod> periods;  // none when the step failed
    auto sessions = safe(summary, "Работни периоди", [&] {
        periods = vuSessions(in);
        return unitPeriodRecords(periods, orList(summary.at("places")), orList(summary.at("card_iw")));
    });
    // The periods may already be filled when making their records fails; clearing them keeps the
    // country check from using periods that the summary does not show.
    if (!sessions) periods.clear();
    summary.set("work_periods", sessions ? std::move(*sessions) : List{});

    const Ctx ctx = BuildCtx(in.conditions, in.places, in.borders);

    // The results stay structs until the last step is done and are written once.
    auto perDriver =
        safe(summary, "Анализ по водачи", [&] { return vuPerDriver(in, orList(summary.at("card_iw")), &ctx); });
    // A failed step and a step that returned nothing both end here as no unit.
    std::optional<UnitReports> unit = perDriver ? std::move(*perDriver) : std::nullopt;

    auto time = safe(summary, "Време за шофиране и работа", [&] {
        // Moves out only the time report; the drivers and the rest report are still needed below.
        TimeReportResult report = unit ? std::move(unit->time) : TimeReportResult{};
        return finalize(AddMissingCountries(std::move(report), periods, orList(summary.at("card_iw"))));
    });
    summary.set("drivers", unit ? driverRecords(std::move(unit->drivers)) : List{});
    storeReports(summary, unit ? std::optional<RestReportResult>(std::move(unit->rest)) : std::nullopt,
                 std::move(time));
}

}  // namespace kv
