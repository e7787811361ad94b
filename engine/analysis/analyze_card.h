// The card analysis pipeline with its three guarded steps replaceable, so
// that the order of the steps and the containment of a failing step can be
// exercised on their own. AnalyzeCard (analyze.h) runs it with the real
// steps.
#pragma once

#include <functional>

#include "common/value.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/context.h"
#include "engine/analysis/rest_report.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/timeline.h"
#include "engine/analysis/work_periods.h"

namespace kv {

struct CardAnalysisSteps {
    // Work periods of the driver slot over the whole card; tl is the slot's
    // timeline without the context (the activities as recorded).
    std::function<std::vector<WorkPeriod>(const Timeline& tl, const AnalysisInput& in)> workPeriods;
    // Both reports read the driver slot's one timeline (restBlocks with the context).
    std::function<RestReportResult(const Timeline& tl, const Ctx* ctx)> restReport;
    std::function<TimeReportResult(const Timeline& tl, const RestReportResult* restReport, const Ctx* ctx)> timeReport;
};

// workPeriods (no session, slot "driver"), RestReport and TimeReport.
const CardAnalysisSteps& cardAnalysisSteps();

// AnalyzeCard with the given steps; the country and manual-entry checks
// always follow the time report step.
void analyzeCardWith(Record& summary, const CardAnalysisSteps& steps);

}  // namespace kv
