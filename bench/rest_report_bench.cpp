// RestReport over one year of dense activity (a segment change every 20
// minutes), against parsing the decoder JSON that holds the same year.
#include <benchmark/benchmark.h>

#include <string>

#include "common/instant.h"
#include "common/json.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/rest_report.h"

namespace {

// Builds a synthetic year of driver activity in two shapes and times one operation on each. codeAt
// decides the activity of a slot, and both builders call it with the same start date, so the
// record form and the JSON form hold the same activities. One benchmark turns the records into a
// rest report, the other parses the JSON text. Both prepare their input before the timed loop, so
// building it does not count.
constexpr int kDays = 366;
constexpr int kSlots = 72;  // 20-minute segments per day

// Activity code of the i-th 20-minute slot of a day: 16 hours cycling
// through driving, work, availability and short rests, then 8 hours of rest.
int codeAt(int day, int i) {
    // The first 48 slots of 20 minutes make 16 hours; the other 24 are the 8 hours of rest.
    if (i >= 48) return 0;
    static const int cycle[] = {3, 3, 2, 3, 1, 3, 0, 3, 2};
    // Adding the day shifts the pattern by one slot daily, so the short rest at index 6 falls in
    // slot 6 on day 0 and slot 5 on day 1.
    return cycle[(i + day) % 9];
}

// The code indexes the table directly, so it must be 0 to 3, which holds for all that codeAt
// returns.
const char* typeOf(int code) {
    static const char* types[] = {"rest", "avail", "work", "drive"};
    return types[code];
}

kv::List denseYear() {
    const kv::Instant first = *kv::parseTS("2023-01-02");
    kv::List days;
    for (int d = 0; d < kDays; ++d) {
        kv::List segs;
        for (int i = 0; i < kSlots; ++i) {
            const int code = codeAt(d, i);
            // Start and end are minutes of the day; the last slot, 71, runs from 1420 to 1440 and
            // closes the day without a gap.
            segs.push_back(kv::Record{{"slot", "driver"}, {"start", i * 20}, {"end", i * 20 + 20}, {"minutes", 20},
                                      {"type", typeOf(code)}, {"team", false}, {"card", true}});
        }
        // The day index is widened before the multiplication to suit the 64-bit parameter of
        // minute; 1440 minutes are one day.
        days.push_back(kv::Record{{"date", kv::dateISO(first + kv::minute(int64_t(d) * 1440))}, {"segments", segs}});
    }
    return days;
}

// The decoder's activity block for the same year.
std::string denseYearJSON() {
    const kv::Instant first = *kv::parseTS("2023-01-02");
    kv::List records;
    for (int d = 0; d < kDays; ++d) {
        kv::List changes;
        for (int i = 0; i < kSlots; ++i)
            changes.push_back(kv::Record{{"driver", true}, {"team", false}, {"card_present", true},
                                         {"work_type", double(codeAt(d, i))}, {"minutes", double(i * 20)}});
        records.push_back(kv::Record{{"activity_record_date", kv::iso(first + kv::minute(int64_t(d) * 1440))},
                                     {"activity_daily_presence_counter", double(d)},
                                     {"activity_day_distance", 480.0},
                                     {"activity_previous_record_length", 300.0},
                                     {"activity_record_length", 300.0},
                                     {"activity_change_info", changes}});
    }
    kv::Record block{{"verified", true}, {"decoded_activity_daily_records", records}};
    return kv::toJSON(kv::Value(kv::Record{{"card_driver_activity_1", block}}));
}

void BM_RestReportDenseYear(benchmark::State& state) {
    const kv::List days = denseYear();
    kv::DayList view;
    for (const kv::Value& d : days) view.push_back(d.record());
    size_t rests = 0;
    for (auto _ : state) {
        // The whole chain from reading the days to the finished record is inside the timed loop.
        kv::Record r = kv::restReportRecord(kv::RestReport(kv::restBlocks(kv::readDays(view), nullptr), nullptr));
        rests = r.at("rests").asList().size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["rests"] = double(rests);
    state.counters["segments"] = double(kDays * kSlots);
}

void BM_ParseDecoderJSONDenseYear(benchmark::State& state) {
    const std::string text = denseYearJSON();
    for (auto _ : state) {
        // A fresh value per iteration keeps one parse from reusing the result of another; its
        // destruction is timed too.
        kv::Value v;
        benchmark::DoNotOptimize(kv::parseJSON(text, v));
        benchmark::DoNotOptimize(v);
    }
    state.counters["bytes"] = double(text.size());
}

}  // namespace

// Nine repetitions reported as aggregates show the spread between runs instead of nine separate
// lines.
BENCHMARK(BM_RestReportDenseYear)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseDecoderJSONDenseYear)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
