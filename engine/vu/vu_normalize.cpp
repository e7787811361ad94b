/*
 * Builds the unit summary section by section from the decoder's output, then runs the analysis
 * over the assembled record. Sections run guarded, and where the overview, technical or speed
 * section gives no result, an empty record or list takes its place. The order matters: the
 * overview is stored before the activities, which read its clock to end the last day, and the
 * analysis comes after the sections it works on.
 */
#include "common/instant.h"
#include "engine/analysis/analyze.h"
#include "engine/core/incomplete.h"
#include "engine/core/ordering.h"
#include "engine/core/section_guard.h"
#include "engine/core/segments.h"
#include "engine/core/text.h"
#include "engine/core/value_views.h"
#include "engine/normalize.h"
#include "engine/vu/vu_sections.h"

namespace kv {

namespace {

// The unit's last day ends at the unit's clock when the download was made on
// that day; a day the clock has passed was recorded whole.
void endLastDay(List& days, const Record& overview) {
    if (days.empty()) return;
    const auto now = parseTS(overview.at("current_time"));
    // back() is the latest day only because activities sorts the list by date before the call.
    const std::string lastDate = str(orRecord(days.back()).at("date"));
    // With a clock on 10 May, a last day of 10 May is ended at the clock, while one of 9 May is
    // left as recorded.
    if (!now || dateISO(*now) != lastDate) return;
    const int64_t end = mins(dayStart(*now), *now);
    // Several entries may carry the last date, so the whole list is scanned, not just its back.
    for (Value& v : days)
        if (Record* day = v.record(); day && str(day->at("date")) == lastDate) endDayAt(*day, end, true);
}

// The seven activity lists, sorted and with duplicate card sessions removed.
// Whatever the pass collected before a failure is kept.
void activities(Record& s, const Record& raw) {
    // Declared outside the guard, so that what vuActivities appended before a failure is still
    // here to be sorted and stored.
    VuActivityLists lists;
    safe(s, "Дейности", [&] { vuActivities(raw, lists); });
    sortByStr(lists.days, byTime("date"));
    // Guarded separately from the reading, so a failure here still lets the lists be stored.
    safe(s, "Дейности", [&] { endLastDay(lists.days, orRecord(s.at("overview"))); });
    List iw = dedupeIW(lists.cardIW);
    sortByStr(iw, byTime("inserted"), true);
    for (List* l : {&lists.places, &lists.specificConditions, &lists.gnss, &lists.borders, &lists.loads})
        sortByStr(*l, byTime("time"), true);
    s.set("days", std::move(lists.days));
    s.set("card_iw", std::move(iw));
    s.set("places", std::move(lists.places));
    s.set("specific_conditions", std::move(lists.specificConditions));
    s.set("gnss", std::move(lists.gnss));
    s.set("borders", std::move(lists.borders));
    s.set("loads", std::move(lists.loads));
}

void eventsAndFaults(Record& s, const Record& raw) {
    auto result = safe(s, "Събития и неизправности", [&] { return vuEventsAndFaults(raw); });
    if (!result) {
        // The analysis and the later readers still get these four lists, empty, when the section
        // fails.
        for (const char* key : {"events", "faults", "overspeed", "time_adjustments"}) s.set(key, List{});
        return;
    }
    for (auto& [key, value] : *result) s.set(key, std::move(value));
}

}  // namespace

Record normalizeVU(const Record& raw) {
    Record s;
    s.reserve(28);
    s.set("kind", "vu");
    s.set("warnings", List{});
    s.set("generation", generationText(raw, {{"vu_overview_1", "Gen1"},
                                             {"vu_overview_2", "Gen2"},
                                             {"vu_overview_2_v2", "Gen2 v2"}}));
    auto overview = safe(s, "Обзор", [&] { return vuOverview(raw); });
    s.set("overview", overview ? std::move(*overview) : Record{});
    activities(s, raw);
    eventsAndFaults(s, raw);
    auto technical = safe(s, "Технически данни", [&] { return vuTechnical(raw); });
    s.set("technical", technical ? std::move(*technical) : Record{});
    auto speed = safe(s, "Подробна скорост", [&] { return vuDetailedSpeed(raw); });
    s.set("detailed_speed", speed ? std::move(*speed) : List{});

    AnalyzeVU(s);
    // The key is set only when there is something to tell.
    if (Value gaps = unitIncompleteness(raw, s); !gaps.isNull()) s.set("incomplete", std::move(gaps));
    s.set("signatures", signatureSummary(raw));
    return s;
}

}  // namespace kv
