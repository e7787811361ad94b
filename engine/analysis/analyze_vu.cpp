#include "engine/analysis/analyze.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/context.h"
#include "engine/analysis/country_entries.h"
#include "engine/analysis/period_records.h"
#include "engine/analysis/vu_drivers.h"
#include "engine/analysis/vu_sessions.h"
#include "engine/core/section_guard.h"
#include "engine/core/text.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

Record emptyTimeReport() {
    Record r;
    r.reserve(4);
    r.set("periods", List{});
    r.set("summary", Record{});
    r.set("violations", List{});
    r.set("weeks", List{});
    return r;
}

}  // namespace

void AnalyzeVU(Record& summary) {
    const AnalysisInput in = readAnalysisInput(summary);
    auto sessions = safe(summary, "Работни периоди", [&] {
        return unitPeriodRecords(vuSessions(in), orList(summary.at("places")), orList(summary.at("card_iw")));
    });
    summary.set("work_periods", sessions ? std::move(*sessions) : List{});

    const Ctx ctx = BuildCtx(in.conditions, in.places, in.borders);

    auto perDriver = safe(summary, "Анализ по водачи", [&] { return vuPerDriver(in, orList(summary.at("card_iw")), &ctx); });
    Record result = perDriver ? std::move(*perDriver) : Record{};
    Value* drivers = result.find("drivers");
    summary.set("drivers", drivers && drivers->isList() ? std::move(*drivers) : Value(List{}));
    Value* rest = result.find("rest_report");
    summary.set("rest_report", rest && rest->isRecord() ? std::move(*rest) : Value(Record{}));

    auto time = safe(summary, "Време за шофиране и работа", [&] {
        Record* gathered = result["time_report"].record();
        Record report = gathered && !gathered->empty() ? std::move(*gathered) : emptyTimeReport();
        return AddMissingCountries(std::move(report), listM(summary.at("work_periods")), str(summary.at("kind")));
    });
    summary.set("time_report", time ? std::move(*time) : Record{});
}

}  // namespace kv
