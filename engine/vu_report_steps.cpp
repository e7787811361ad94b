#include "vu_report_steps.h"

#include <string>

// The time analysis is built alongside this file; a build that lacks one of
// its steps still compiles, and the unit sections that need the step fail
// with a warning that names it.
#if __has_include("work_periods.h")
#include "work_periods.h"
#define KV_HAVE_WORK_PERIODS 1
#endif
#if __has_include("time_report.h")
#include "time_report.h"
#define KV_HAVE_TIME_REPORT 1
#endif
#if __has_include("country_entries.h")
#include "country_entries.h"
#define KV_HAVE_COUNTRY_ENTRIES 1
#endif

namespace kv {

namespace {
[[maybe_unused]] [[noreturn]] void unavailable(const char* step) {
    throw DataError(std::string(step) + " is not available in this build");
}
}  // namespace

List sessionWorkPeriods(const DayList& days, const List& places, Instant ins, std::optional<Instant> end,
                        std::string_view slot) {
#ifdef KV_HAVE_WORK_PERIODS
    return workPeriods(days, places, CardSession{ins, end}, Value(), slot);
#else
    (void)days, (void)places, (void)ins, (void)end, (void)slot;
    unavailable("workPeriods");
#endif
}

Record timeReport(const DayList& days, const Record& restReport, const Ctx* ctx) {
#ifdef KV_HAVE_TIME_REPORT
    return TimeReport(days, &restReport, ctx);
#else
    (void)days, (void)restReport, (void)ctx;
    unavailable("TimeReport");
#endif
}

Record addMissingCountries(Record report, const std::vector<const Record*>& workPeriods, std::string_view kind) {
#ifdef KV_HAVE_COUNTRY_ENTRIES
    return AddMissingCountries(std::move(report), workPeriods, kind);
#else
    (void)report, (void)workPeriods, (void)kind;
    unavailable("AddMissingCountries");
#endif
}

}  // namespace kv
