// The card sessions of a vehicle unit: each card's insertions joined into
// sessions (a new session after a withdrawal of 7 hours or more), each
// session's activities cut into work periods with their country entries, and
// a session without driving, work or availability described by an entry of
// its own.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/work_periods.h"
#include "engine/core/vocab.h"

namespace kv {

// A card session with no activity in it: its bounds and country entries.
struct SessionWithoutActivity {
    Instant inserted;
    std::optional<Instant> withdrawn;  // none when the last insertion has no withdrawal
    CountryEntries entries;
};

// One entry of a unit's work periods: a work period of a card session, or
// the session itself.
struct UnitPeriod {
    size_t iw = 0;         // the session's first insertion: its position in the summary's card_iw
    int64_t sessions = 0;  // insertion records joined into the session
    std::variant<WorkPeriod, SessionWithoutActivity> what;
};

// The work periods and sessions without activity, mixed, newest start
// first (by the start's text: the work period's start, the session's
// recorded insertion).
std::vector<UnitPeriod> vuSessions(const AnalysisInput& in);

}  // namespace kv
