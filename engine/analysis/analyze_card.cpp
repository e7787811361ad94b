// The compliance analysis of a driver-card summary, in a fixed order: the
// summary's records read into the analysis's input and its context, work
// periods, the rest report, and the driving and
// working time report completed by the country and manual-entry checks.
// Each step but the context runs guarded: a fault costs that step's key
// (an empty list or record) and one warning, and the next steps still run.
#include "analyze_card.h"

#include <optional>
#include <utility>

#include "engine/analysis/analyze.h"
#include "engine/analysis/country_entries.h"
#include "engine/analysis/period_records.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/rest_report.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/work_periods.h"
#include "engine/core/section_guard.h"
#include "engine/core/text.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

// The driver slot's timelines, each built once, inside the first step that
// needs it (a failure to build it costs that step, and the next one tries
// again): as recorded, for the work periods, and with the context, for the
// reports. They are one and the same when the context changes nothing (no
// out-of-scope period, no ferry or train crossing).
class SharedTimeline {
public:
    SharedTimeline(const Days& days, const Ctx& ctx) : days_(days), ctx_(ctx) {}
    const Timeline& asRecorded() {
        if (!plain_) plain_ = restBlocks(days_, nullptr);
        return *plain_;
    }
    const Timeline& withContext() {
        if (ctx_.outOfScope.empty() && ctx_.ferryStarts.empty()) return asRecorded();
        if (!withCtx_) withCtx_ = restBlocks(days_, &ctx_);
        return *withCtx_;
    }

private:
    const Days& days_;
    const Ctx& ctx_;
    std::optional<Timeline> plain_, withCtx_;
};

// What every step reads: the summary's records read once, the context and
// the shared timeline.
struct CardInput {
    AnalysisInput in;
    Ctx ctx;
    SharedTimeline tl;
    std::vector<WorkPeriod> periods;  // the work periods step's result (none when it failed)

    explicit CardInput(const Record& summary)
        : in(readAnalysisInput(summary)), ctx(BuildCtx(in.conditions, in.places, in.borders)), tl(in.days, ctx) {}
};

void workPeriodsStep(Record& summary, CardInput& c, const CardAnalysisSteps& steps) {
    auto result = safe(summary, "Работни периоди", [&] {
        c.periods = steps.workPeriods(c.tl.asRecorded(), c.in);
        return workPeriodRecords(c.periods, orList(summary.at("places")));
    });
    if (!result) c.periods.clear();
    summary.set("work_periods", result ? Value(std::move(*result)) : Value(List{}));
}

// The reports stay structs until both are done; they are written into the
// summary once, at the end.
std::optional<RestReportResult> restStep(Record& summary, CardInput& c, const CardAnalysisSteps& steps) {
    return safe(summary, "Почивки", [&] { return steps.restReport(c.tl.withContext(), &c.ctx); });
}

std::optional<TimeReportResult> timeStep(Record& summary, CardInput& c, const std::optional<RestReportResult>& rest,
                                         const CardAnalysisSteps& steps) {
    return safe(summary, "Време за шофиране и работа", [&] {
        TimeReportResult report = steps.timeReport(c.tl.withContext(), rest ? &*rest : nullptr, &c.ctx);
        report = AddMissingCountries(std::move(report), c.periods);
        // Sorted and counted once, after the last check.
        return finalize(AddUnrecorded(std::move(report), c.in.days));
    });
}

}  // namespace

const CardAnalysisSteps& cardAnalysisSteps() {
    static const CardAnalysisSteps steps{
        [](const Timeline& tl, const AnalysisInput& in) { return workPeriods(tl, in.places, in.coverage); },
        [](const Timeline& tl, const Ctx* ctx) { return RestReport(tl, ctx); },
        [](const Timeline& tl, const RestReportResult* rest, const Ctx* ctx) { return TimeReport(tl, rest, ctx); },
    };
    return steps;
}

void analyzeCardWith(Record& summary, const CardAnalysisSteps& steps) {
    CardInput input(summary);
    workPeriodsStep(summary, input, steps);
    std::optional<RestReportResult> rest = restStep(summary, input, steps);
    std::optional<TimeReportResult> time = timeStep(summary, input, rest, steps);
    storeReports(summary, std::move(rest), std::move(time));
}

void AnalyzeCard(Record& summary) { analyzeCardWith(summary, cardAnalysisSteps()); }

}  // namespace kv
