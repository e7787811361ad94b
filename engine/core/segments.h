// Activity segments of one day and their per-activity totals, shared by the
// card days and the vehicle-unit days.
#pragma once

#include <string_view>

#include "common/value.h"
#include "engine/core/vocab.h"

namespace kv {

// An activity code's activity and label; codes outside 0..3 give Rest and "?".
struct ActivityKind {
    Activity type;
    std::string_view label;
};
ActivityKind activityKind(int64_t code);

// The segment records {slot, start, end, minutes, type, label, team, card,
// crew_codriver, and unknown when true} of one day's activity changes, with
// the totals of each slot (as totals() counts them) counted while they are
// made; totalsCodriver only in unit mode, else empty. Card mode puts every
// change in slot "driver"; unit mode puts a change whose "driver" is present
// and false in slot "codriver". Slots come in order of first appearance,
// each ascending by start. A card segment with the card out and nothing
// entered by hand carries unknown: true; its type is the recorded code,
// which then does not say what the driver did.
struct DaySegments {
    List segments;
    Record totals;
    Record totalsCodriver;
};
DaySegments daySegments(const List& changes, bool unitMode);

// {drive, work, avail, rest}: minutes of the segments of one slot; unknown
// card-out time counts as rest.
Record totals(const List& segments, Slot slot);

// Ends the activity that runs to midnight in each slot of the day at the
// given minute of the day (the last moment the download proves), dropping
// it when that is not after its start, and counts the totals again.
void endDayAt(Record& day, int64_t minute, bool unitMode);

}  // namespace kv
