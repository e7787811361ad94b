// Work periods: a card slot's timeline cut at rests of 7 hours or more, with
// the driving, other work and availability of each, and the country entries
// (place records) found for its begin and its end. Used for a driver card as
// a whole and for each session of a card in a vehicle unit.
#pragma once

#include <optional>
#include <string_view>

#include "common/instant.h"
#include "common/value.h"
#include "engine/analysis/timeline.h"

namespace kv {

// The bounds of one card session in a vehicle unit.
struct CardSession {
    Instant inserted;
    std::optional<Instant> ended;  // absent while the card is still inserted
};

// The work-period records {start, end, minutes, drive, work, avail, begin,
// end_entry, begin_state, end_state, missing}, newest first.
//
// days: day records in date order. places: place records (elements that are
// not records or whose "time" does not parse are ignored), newest first as
// the summary keeps them. session: restricts the timeline to one card
// session, or none for a whole card. coverage: where the place records can
// be checked, deciding "overwritten" against "missing": a list of [from, to]
// pairs (both ends included), one instant (checkable from then on), or
// anything else (always checkable).
List workPeriods(const DayList& days, const List& places, const std::optional<CardSession>& session,
                 const Value& coverage, Slot slot);

}  // namespace kv
