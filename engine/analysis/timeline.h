// The absolute activity timeline of one card slot, built from the typed
// days (segments in minutes of their day), and the rest blocks derived
// from it. Also the small time functions the reports share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/instant.h"
#include "common/value.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/context.h"
#include "engine/core/vocab.h"

namespace kv {

// One segment of the absolute timeline.
struct Seg {
    Instant st, en;
    Activity act = Activity::Other;
    bool card = false;  // a driver card was inserted
    bool team = false;  // counts as multi-manning time
    std::string other;  // the recorded text when act is Other

    // The activity's text as recorded.
    std::string_view text() const { return act == Activity::Other ? std::string_view(other) : toText(act); }
};

// A stretch of rest and unrecorded time, possibly joined across ferry or
// train interruptions.
struct Block {
    Instant start, end;
    int64_t nodata = 0;        // minutes no segment covers
    int64_t minutes = 0;       // length; after a ferry join the sum of the parts
    bool ferry = false;        // joined across at least one interruption
    int interruptions = 0;     // joins made (0 to 2)
    int64_t interruptMin = 0;  // minutes of the interruptions
};

// A ferry or train interruption that a join bridged.
struct FerryGap {
    Instant from;  // end of the rest part before it
    Instant to;    // start of the rest part after it
};

struct Timeline {
    std::vector<Block> blocks;
    Instant dataStart;  // start of the first segment
    Instant dataEnd;    // end of the last segment in list order
    std::vector<Seg> segs;
    std::vector<FerryGap> ferryGaps;
    // One flag per block: a rest of 7 h up to 9 h that is the first part of
    // a split daily rest (split_rest.h), which ends neither the working day
    // nor the work period.
    std::vector<bool> splitFirstPart;
};

// Day records, for the callers that still hold them (readDays reads them).
using DayList = std::vector<const Record*>;

// The merged timeline of one slot; the days are
// taken in the given order. Driving inside an out-of-scope period becomes
// work; team time is taken from the segment's own flag (with a card) or from
// an overlapping co-driver card interval. Adjacent segments of one activity
// are joined; with cardApart, only when both have a card or both have none.
std::vector<Seg> absSegments(const Days& days, const Ctx* ctx, Slot slot, bool cardApart = false);

// The driver slot's rest blocks after ferry joining, with the data's start
// and end, the segments and the bridged interruptions.
Timeline restBlocks(const Days& days, const Ctx* ctx);

// The same over segments already made (kept in the result).
Timeline timelineOf(std::vector<Seg> segs, const Ctx* ctx);

// Whether at least half of the non-rest time between from and to was crew time.
bool crewBetween(const std::vector<Seg>& segs, Instant from, Instant to);

// crewBetween over one fixed list of segments, answered by binary search
// when the segments are in time order without overlaps (the usual case),
// else by a full scan. Same results as crewBetween.
class CrewIndex {
public:
    explicit CrewIndex(const std::vector<Seg>& segs);
    bool between(Instant from, Instant to) const;

private:
    const std::vector<Seg>& segs_;
    bool ordered_ = true;  // starts and ends both non-decreasing
};

// Whether [a, b] lies inside one bridged interruption.
bool insideAny(const std::vector<FerryGap>& ferryGaps, Instant a, Instant b);

// One entry of the timeline's event list: a rest block, or a segment that
// is neither rest nor inside a bridged interruption.
struct TimelineEvent {
    static constexpr size_t kNoBlock = size_t(-1);
    Instant st, en;
    Activity act;             // Rest for a rest block
    std::string_view text;    // the activity's text, which orders events of one time (the timeline outlives the event)
    size_t block = kNoBlock;  // index of the rest block in tl.blocks
};

// The rest blocks, then the other segments, in time order (of one start by
// end, then by text). With crewAvailabilityAsRest, availability in
// multi-manning counts as rest (a break of the continuous driving time).
std::vector<TimelineEvent> timelineEvents(const Timeline& tl, bool crewAvailabilityAsRest);

// Minutes of [a, b) that fall between 22:00 and 06:00 civil time of
// Europe/Sofia.
int64_t nightMinutes(Instant a, Instant b);

}  // namespace kv
