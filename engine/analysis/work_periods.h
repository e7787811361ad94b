// Work periods: a card slot's timeline cut at rests of 7 hours or more, with
// the driving, other work and availability of each, and the country entries
// (place records) found for its begin and its end. Used for a driver card as
// a whole and for each session of a card in a vehicle unit.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/timeline.h"
#include "engine/core/vocab.h"

namespace kv {

// The bounds of one card session in a vehicle unit.
struct CardSession {
    Instant inserted;
    std::optional<Instant> ended;  // absent while the card is still inserted
};

// The country entries found for the begin and the end of a work period or
// a card session (positions in the summary's places list), and how each end
// was entered.
struct CountryEntries {
    std::optional<size_t> begin, end;
    PeriodState beginState = PeriodState::Ok, endState = PeriodState::Ok;

    CountryEntries() = default;
    CountryEntries(const Place* begin, PeriodState beginState, const Place* end, PeriodState endState);
    bool missing() const { return beginState == PeriodState::Missing || endState == PeriodState::Missing; }
};

// One work period: from the first activity after a rest of 7 hours or more
// to the last before the next.
struct WorkPeriod {
    Instant start, end;
    int64_t drive = 0, work = 0, avail = 0;
    CountryEntries entries;

    int64_t minutes() const { return mins(start, end); }
};

// The work periods with any driving, work or availability, newest first.
//
// tl: the slot's timeline built without a context (the activities as
// recorded, no ferry joins). places: the card's places (those whose time
// does not parse are ignored), newest first as the summary keeps them.
// coverage decides "overwritten" against "missing".
std::vector<WorkPeriod> workPeriods(const Timeline& tl, const std::vector<Place>& places,
                                    const PlaceCoverage& coverage);

// The work periods of one card session in a unit: slotSegs are its slot's
// segments as recorded (absSegments without a context), cut to the
// session; firstDay is the start of the first downloaded day.
std::vector<WorkPeriod> sessionWorkPeriods(const std::vector<Seg>& slotSegs, Instant firstDay,
                                           const std::vector<Place>& places, const CardSession& session,
                                           const PlaceCoverage& coverage);

// The same for one slot of the days (in date order), the timeline
// restricted to one card session when there is one.
std::vector<WorkPeriod> workPeriods(const Days& days, const std::vector<Place>& places,
                                    const std::optional<CardSession>& session, const PlaceCoverage& coverage,
                                    Slot slot);

}  // namespace kv
