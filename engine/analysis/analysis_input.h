// What the analysis reads of a summary, typed: the days with their
// segments, the places, the specific conditions, the border crossings, the
// place coverage and, for a vehicle unit, the card insertions. The summary's
// records are read once, by readAnalysisInput; the checks read only this.
//
// Reading is as forgiving as the summary is loose: a list that is missing
// (any non-list) is empty, elements that are not records are skipped, a
// number that is not integral reads as 0, a text that is not a text reads
// as "", and flags are read by truthiness (truth.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/instant.h"
#include "common/value.h"
#include "engine/core/vocab.h"

namespace kv {

// One segment of a day record, its minutes as recorded (0..1440 normally;
// atMinute holds hostile values within bounds).
struct Segment {
    std::optional<Slot> slot;    // none when the slot text is neither slot
    int64_t start = 0, end = 0;  // minutes from the day's 00:00 UTC
    Activity act = Activity::Other;
    std::string other;         // the recorded "type" text when act is Other
    std::optional<bool> card;  // a driver card was inserted; none when the record says nothing
    bool team = false;         // marked as multi-manning time
    bool unknown = false;      // card out with nothing entered for the time

    bool cardIn() const { return card.value_or(false); }
    // The activity's text as recorded.
    std::string_view text() const { return act == Activity::Other ? std::string_view(other) : toText(act); }
};

// One day record.
struct Day {
    std::string date;  // the "date" text as recorded
    Instant base;      // 00:00 UTC of date; the zero instant when it is missing or bad
    std::vector<Segment> segments;
};

using Days = std::vector<Day>;

// base + m minutes, m held to about 19 years either way so that instant
// arithmetic cannot overflow and no day-by-day walk runs away.
Instant atMinute(Instant base, int64_t m);

// One place record (country entry), by its position in the summary's
// "places" list, so that a result can name the record itself.
struct Place {
    size_t index = 0;             // position in the summary's places list
    std::optional<Instant> time;  // none when "time" does not parse
    std::string country;
    bool isBegin = false;    // entered at the begin of a working day
    std::string cardNumber;  // card.number (a unit's places), "" when absent
};

// A specific condition with a time that parses.
struct SpecificCondition {
    Instant time;
    int64_t code = 0;  // 0 when not integral
};

// A border crossing with a time that parses.
struct BorderCrossing {
    Instant time;
    std::string left, entered;
};

// Where the card's place records can be checked: a list of [from, to]
// intervals (both ends included; an end that does not parse is the zero
// instant), one instant (checkable from then on), or neither (always
// checkable).
struct PlaceCoverage {
    bool isList = false;
    std::vector<std::pair<Instant, Instant>> intervals;
    std::optional<Instant> from;

    // The card no longer holds the place records of instant t.
    bool uncheckable(Instant t) const;
};

// A unit's card insertion record (card_iw), by its position in the list.
struct CardInsertion {
    size_t index = 0;                 // position in the summary's card_iw list
    std::string number;               // card.number, "" when absent
    std::string slotText;             // the "slot" text as recorded
    bool codriver = false;            // slotText names the co-driver slot
    std::string insertedText;         // the "inserted" text as recorded
    std::optional<Instant> inserted;  // none when it does not parse
    std::optional<Instant> withdrawn;
};

struct AnalysisInput {
    Days days;
    std::vector<Place> places;
    std::vector<SpecificCondition> conditions;
    std::vector<BorderCrossing> borders;
    PlaceCoverage coverage;
    std::vector<CardInsertion> cardIW;
};

// The summary's days, places, specific_conditions, borders, place_coverage
// (its "checkable" when truthy, else its "checkable_from") and card_iw.
AnalysisInput readAnalysisInput(const Record& summary);

// The parts, for callers that hold only some of the records.
Instant dayBase(const Record& day);
Day readDay(const Record& day);
Days readDays(const std::vector<const Record*>& days);
std::vector<Place> readPlaces(const Value& places);
std::vector<SpecificCondition> readConditions(const Value& conditions);
std::vector<BorderCrossing> readBorders(const Value& borders);
PlaceCoverage readCoverage(const Value& coverage);
std::vector<CardInsertion> readCardIW(const Value& cardIW);

}  // namespace kv
