// The analysis context: facts the activity records do not carry, collected
// once per analysed summary from its specific conditions, places and border
// crossings: out-of-scope periods, ferry/train crossings, the countries the
// driver was in and the weeks spent in countries that apply only AETR.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/instant.h"
#include "common/value.h"
#include "engine/analysis/analysis_input.h"

namespace kv {

// A period that the driver declared out of scope.
struct OutOfScopePeriod {
    Instant start;
    Instant end;        // unset (zero) when open
    bool open = false;  // began and was never ended in the data
};

// A country recorded at an instant.
struct RecordedCountry {
    Instant at;
    std::string code;
};

struct Ctx {
    std::vector<OutOfScopePeriod> outOfScope;            // in time order
    std::vector<Instant> ferryStarts;                    // starts of ferry or train crossings, in time order
    std::vector<RecordedCountry> countries;              // sorted by time
    std::map<Instant, std::set<std::string>> aetrWeeks;  // week's Monday -> AETR-only codes
    bool partial = false;                                // only part of the driver's activities (one driver of a unit)
};

// Specific condition codes.
inline constexpr int64_t kOutOfScopeBegin = 1;
inline constexpr int64_t kOutOfScopeEnd = 2;
inline constexpr int64_t kFerryTrainBegin = 3;

// The countries that apply the AETR agreement and not the EU regulation.
const std::set<std::string, std::less<>>& aetrOnlyCountries();
bool isAetrOnly(std::string_view code);

// From the summary's specific conditions, places and border crossings.
Ctx BuildCtx(const std::vector<SpecificCondition>& conditions, const std::vector<Place>& places,
             const std::vector<BorderCrossing>& borders);
// The same from their records (read as readAnalysisInput reads them).
Ctx BuildCtx(const Value& conditions, const Value& places, const Value& borders);

// Monday 00:00 UTC of the week that holds t.
Instant mondayOf(Instant t);
// The latest country recorded at or before t, when at most 24 hours older
// than t; "" otherwise or without a context.
std::string countryAt(const Ctx* ctx, Instant t);
// The AETR-only countries of t's week, sorted, without repeats.
std::vector<std::string> aetrWeek(const Ctx* ctx, Instant t);

}  // namespace kv
