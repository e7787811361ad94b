// The compliance analysis of a driver-card summary, in a fixed order: work
// periods, the analysis context, the rest report, and the driving and
// working time report completed by the country and manual-entry checks.
// Each step but the context runs guarded: a fault costs that step's key
// (an empty list or record) and one warning, and the next steps still run.
#include "analyze_card.h"

#include <optional>
#include <utility>

#include "engine/analysis/analyze.h"
#include "engine/analysis/country_entries.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/rest_report.h"
#include "engine/analysis/time_report.h"
#include "engine/analysis/work_periods.h"
#include "engine/core/section_guard.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

// The day records of the summary. Taken afresh for each step: storing a
// result or a warning may move the summary's entries, so no pointer into the
// summary is kept across a write.
DayList dayRecords(const Record& summary) { return daysOf(summary); }

// Where the card's place records can be checked: the merged intervals when
// there are any, else the instant from which the memory is complete.
Value placeCoverageValue(const Record& summary) {
    const Record& pc = orRecord(summary.at("place_coverage"));
    return or_({pc.at("checkable"), pc.at("checkable_from")});
}

void workPeriodsStep(Record& summary, const CardAnalysisSteps& steps) {
    auto result = safe(summary, "Работни периоди", [&] {
        return steps.workPeriods(dayRecords(summary), orList(summary.at("places")), placeCoverageValue(summary));
    });
    summary.set("work_periods", result ? Value(std::move(*result)) : Value(List{}));
}

// The driver slot's timeline, built once, inside the first step that needs
// it (a failure to build it costs that step, and the next one tries again).
class SharedTimeline {
public:
    explicit SharedTimeline(const Ctx& ctx) : ctx_(ctx) {}
    const Timeline& of(const Record& summary) {
        if (!tl_) tl_ = restBlocks(dayRecords(summary), &ctx_);
        return *tl_;
    }

private:
    const Ctx& ctx_;
    std::optional<Timeline> tl_;
};

// The reports stay structs until both are done; they are written into the
// summary once, at the end.
std::optional<RestReportResult> restStep(Record& summary, const Ctx& ctx, SharedTimeline& tl,
                                         const CardAnalysisSteps& steps) {
    return safe(summary, "Почивки", [&] { return steps.restReport(tl.of(summary), &ctx); });
}

std::optional<TimeReportResult> timeStep(Record& summary, const Ctx& ctx, SharedTimeline& tl,
                                         const std::optional<RestReportResult>& rest, const CardAnalysisSteps& steps) {
    return safe(summary, "Време за шофиране и работа", [&] {
        TimeReportResult report = steps.timeReport(tl.of(summary), rest ? &*rest : nullptr, &ctx);
        report = AddMissingCountries(std::move(report), listM(summary.at("work_periods")), str(summary.at("kind")));
        const DayList days = dayRecords(summary);
        return AddUnrecorded(std::move(report), days);
    });
}

}  // namespace

const CardAnalysisSteps& cardAnalysisSteps() {
    static const CardAnalysisSteps steps{
        [](const DayList& days, const List& places, const Value& coverage) {
            return workPeriods(days, places, std::nullopt, coverage, Slot::Driver);
        },
        [](const Timeline& tl, const Ctx* ctx) { return RestReport(tl, ctx); },
        [](const Timeline& tl, const RestReportResult* rest, const Ctx* ctx) { return TimeReport(tl, rest, ctx); },
    };
    return steps;
}

void analyzeCardWith(Record& summary, const CardAnalysisSteps& steps) {
    workPeriodsStep(summary, steps);
    const Ctx ctx = BuildCtx(summary.at("specific_conditions"), summary.at("places"), summary.at("borders"));
    SharedTimeline tl(ctx);
    std::optional<RestReportResult> rest = restStep(summary, ctx, tl, steps);
    std::optional<TimeReportResult> time = timeStep(summary, ctx, tl, rest, steps);
    storeReports(summary, std::move(rest), std::move(time));
}

void AnalyzeCard(Record& summary) { analyzeCardWith(summary, cardAnalysisSteps()); }

}  // namespace kv
