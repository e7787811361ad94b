/*
 * Builds the timeline that the reports share and answers questions about it. Recorded day segments
 * become absolute, merged segments; the rests among them, together with the gaps without data,
 * become blocks; blocks around a ferry crossing are joined, and the first parts of split daily
 * rests are flagged last, as that step reads the finished blocks and the data's bounds. Blocks and
 * the remaining activities can then be merged back into one ordered list of events. Crew tallies
 * and local night minutes are computed from the same absolute times.
 */
#include "timeline.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "common/instant.h"
#include "engine/analysis/split_rest.h"
#include "engine/core/numbers.h"
#include "engine/core/sofia_zone.h"

namespace kv {

namespace {

constexpr auto kHour = std::chrono::hours(1);

struct SegmentTimes {
    Instant st, en;
};

SegmentTimes timesOf(const Segment& s, Instant base) { return {atMinute(base, s.start), atMinute(base, s.end)}; }

// Co-driver card intervals sorted by start (then end), with the running
// maximum of their ends, for overlap queries by binary search.
class CoDriverCards {
public:
    explicit CoDriverCards(const Days& days) {
        std::vector<SegmentTimes> iv;
        for (const Day& day : days)
            for (const Segment& s : day.segments)
                if (s.slot == Slot::Codriver && s.cardIn()) iv.push_back(timesOf(s, day.base));
        // The order by start is what the binary search in overlaps relies on.
        std::stable_sort(iv.begin(), iv.end(), [](const SegmentTimes& a, const SegmentTimes& b) {
            return a.st != b.st ? a.st < b.st : a.en < b.en;
        });
        starts_.reserve(iv.size());
        maxEnd_.reserve(iv.size());
        for (const SegmentTimes& t : iv) {
            starts_.push_back(t.st);
            maxEnd_.push_back(maxEnd_.empty() ? t.en : std::max(maxEnd_.back(), t.en));
        }
    }

    // Some interval overlaps (st, en) strictly.
    bool overlaps(Instant st, Instant en) const {
        // The first n intervals start before en, so one of them overlaps exactly when the largest
        // of their ends lies after st. With intervals 0 to 100 and 10 to 20, a query for 50 to 60
        // finds n = 2 and a maximum of 100, though the last interval itself ends at 20.
        const size_t n = size_t(std::lower_bound(starts_.begin(), starts_.end(), en) - starts_.begin());
        return n > 0 && maxEnd_[n - 1] > st;
    }

private:
    std::vector<Instant> starts_;
    std::vector<Instant> maxEnd_;
};

// The start belongs to the period and the end does not; an open period has no end.
bool outOfScopeAt(const Ctx* ctx, Instant t) {
    if (!ctx) return false;
    for (const OutOfScopePeriod& iv : ctx->outOfScope)
        if (iv.start <= t && (iv.open || iv.end > t)) return true;
    return false;
}

// Both bounds are included.
bool ferryStartBetween(const Ctx* ctx, Instant from, Instant to) {
    if (!ctx) return false;
    for (const Instant& f : ctx->ferryStarts)
        if (from <= f && f <= to) return true;
    return false;
}

// Needs at least one segment. Time that no segment covers is treated as rest and also counted in
// nodata: rest from 0 to 60 and from 90 to 200 gives one block of 200 minutes, 30 of them without
// data.
std::vector<Block> blocksOf(const std::vector<Seg>& segs) {
    std::vector<Block> blocks;
    Instant cursor = segs.front().st;
    bool current = false;  // blocks.back() is the current block
    for (const Seg& s : segs) {
        if (s.st > cursor) {
            const int64_t gap = mins(cursor, s.st);
            // The gap extends the block that ends where it begins; after an activity it starts a
            // block of its own.
            if (current && !(blocks.back().end < cursor)) {
                blocks.back().nodata += gap;
                blocks.back().end = s.st;
            } else {
                Block b;
                b.start = cursor;
                b.end = s.st;
                b.nodata = gap;
                blocks.push_back(b);
                current = true;
            }
        }
        if (s.act == Activity::Rest) {
            if (current && blocks.back().end == s.st) {
                blocks.back().end = s.en;
            } else {
                Block b;
                b.start = s.st;
                b.end = s.en;
                blocks.push_back(b);
                current = true;
            }
        } else {
            current = false;
        }
        // The cursor is the latest end so far, so a segment lying inside an earlier one does not
        // move it back and open a false gap.
        if (s.en > cursor) cursor = s.en;
    }
    // Lengths are taken last, because a block's end moves while it grows.
    for (Block& b : blocks) b.minutes = mins(b.start, b.end);
    return blocks;
}

// Regulation (EC) 561/2006, Article 9: a rest interrupted at most twice, by
// at most one hour in all, around a ferry or train crossing counts as one.
std::vector<Block> joinFerry(const std::vector<Block>& blocks, const Ctx* ctx, std::vector<FerryGap>& ferryGaps) {
    std::vector<Block> out;
    for (const Block& b : blocks) {
        if (!out.empty()) {
            Block& p = out.back();
            const int64_t c = mins(p.end, b.start);
            // Interruptions add up over the joined rest: after one of 25 minutes, another of 40
            // would make 65, so the next block stands alone. The crossing may start up to an hour
            // before the rest does.
            if (c > 0 && c + p.interruptMin <= 60 && p.interruptions < 2 &&
                ferryStartBetween(ctx, p.start - kHour, b.end)) {
                // Remembered so that timelineEvents can leave out the activities inside the
                // interruption, which the joined block now covers.
                ferryGaps.push_back({p.end, b.start});
                p.end = b.end;
                // Only rest is added: 200 and 300 minutes around an interruption of 25 give 500,
                // although the block spans 525.
                p.minutes += b.minutes;
                p.nodata += b.nodata;
                p.interruptions += 1;
                p.interruptMin += c;
                p.ferry = true;
                continue;
            }
        }
        out.push_back(b);
    }
    return out;
}

Instant fromUnixSeconds(int64_t s) { return Instant::fromUnix(s); }

}  // namespace

// Puts one slot's segments on the absolute time axis and merges equal neighbours, so that an
// activity running across midnight is one segment. With cardApart, stretches with and without the
// card stay separate.
std::vector<Seg> absSegments(const Days& days, const Ctx* ctx, Slot slot, bool cardApart) {
    const CoDriverCards coDriver(days);
    std::vector<Seg> out;
    for (const Day& day : days) {
        for (const Segment& s : day.segments) {
            if (s.slot != slot) continue;
            const SegmentTimes t = timesOf(s, day.base);
            Seg seg;
            seg.st = t.st;
            seg.en = t.en;
            // Card-out time with nothing entered is read as rest, whatever
            // code it carries.
            seg.act = s.unknown ? Activity::Rest : s.act;
            if (seg.act == Activity::Other) seg.other = s.other;
            // Driving outside the scope of the rules counts as other work. The midpoint decides
            // for the whole segment, which is not split at the period's edge.
            if (seg.act == Activity::Drive && outOfScopeAt(ctx, seg.st + (seg.en - seg.st) / 2))
                seg.act = Activity::Work;
            seg.card = s.cardIn();
            // The segment's own team mark counts only with the card in; a co-driver's card
            // overlapping any part of the segment is enough by itself.
            seg.team = (s.team && seg.card) || coDriver.overlaps(seg.st, seg.en);

            if (!out.empty()) {
                Seg& prev = out.back();
                if (prev.act == seg.act && prev.other == seg.other && prev.en == seg.st && prev.team == seg.team &&
                    (!cardApart || prev.card == seg.card)) {
                    prev.en = seg.en;
                    // A merged segment counts as having the card if either part had it.
                    prev.card = prev.card || seg.card;
                    continue;
                }
            }
            out.push_back(std::move(seg));
        }
    }
    return out;
}

Timeline restBlocks(const Days& days, const Ctx* ctx) { return timelineOf(absSegments(days, ctx, Slot::Driver), ctx); }

// The order of steps is fixed: longFirstParts reads the segments, the joined blocks and both data
// bounds. Its flags are indexed like the blocks, so the blocks must not be changed afterwards.
Timeline timelineOf(std::vector<Seg> segs, const Ctx* ctx) {
    Timeline tl;
    tl.segs = std::move(segs);
    if (tl.segs.empty()) return Timeline{};
    tl.blocks = joinFerry(blocksOf(tl.segs), ctx, tl.ferryGaps);
    tl.dataStart = tl.segs.front().st;
    tl.dataEnd = tl.segs.back().en;
    tl.splitFirstPart = longFirstParts(tl.blocks, tl);
    return tl;
}

namespace {

// Counts the minutes other than rest inside a span, and those of them driven or worked as a crew.
// Half is enough: 60 of 120 minutes make the span mainly crew, 59 do not, and a span without
// activity is not.
struct CrewTally {
    int64_t total = 0, crew = 0;
    void add(const Seg& s, Instant from, Instant to) {
        if (s.act == Activity::Rest || !(s.en > from) || !(s.st < to)) return;
        const int64_t ov = mins(std::max(s.st, from), std::min(s.en, to));
        total += ov;
        if (s.team) crew += ov;
    }
    bool mainlyCrew() const { return total > 0 && 2 * crew >= total; }
};

}  // namespace

bool crewBetween(const std::vector<Seg>& segs, Instant from, Instant to) {
    CrewTally t;
    for (const Seg& s : segs) t.add(s, from, to);
    return t.mainlyCrew();
}

// The shortcut in between holds only while neither starts nor ends step backwards, so that is
// checked once here.
CrewIndex::CrewIndex(const std::vector<Seg>& segs) : segs_(segs) {
    for (size_t i = 1; i < segs.size() && ordered_; ++i)
        ordered_ = !(segs[i].st < segs[i - 1].st) && !(segs[i].en < segs[i - 1].en);
}

bool CrewIndex::between(Instant from, Instant to) const {
    // Unordered segments get the full scan; both ways give the same answer.
    if (!ordered_) return crewBetween(segs_, from, to);
    // Ends are non-decreasing: skip every segment that ends by from, and stop
    // at the first that starts at or after to (starts are non-decreasing).
    auto it = std::upper_bound(segs_.begin(), segs_.end(), from, [](Instant t, const Seg& s) { return t < s.en; });
    CrewTally t;
    for (; it != segs_.end() && it->st < to; ++it) t.add(*it, from, to);
    return t.mainlyCrew();
}

bool insideAny(const std::vector<FerryGap>& ferryGaps, Instant a, Instant b) {
    for (const FerryGap& p : ferryGaps)
        if (a >= p.from && b <= p.to) return true;
    return false;
}

// Rest segments are left out because the blocks already stand for them.
std::vector<TimelineEvent> timelineEvents(const Timeline& tl, bool crewAvailabilityAsRest) {
    std::vector<TimelineEvent> ev;
    ev.reserve(tl.blocks.size() + tl.segs.size());
    // The blocks go in first, since the merge below finds its middle by their number. Each event
    // carries its block's index; availability shown as crew rest carries none.
    for (size_t i = 0; i < tl.blocks.size(); ++i)
        ev.push_back({tl.blocks[i].start, tl.blocks[i].end, Activity::Rest, toText(Activity::Rest), i});
    for (const Seg& s : tl.segs) {
        if (s.act == Activity::Rest || insideAny(tl.ferryGaps, s.st, s.en)) continue;
        if (crewAvailabilityAsRest && s.act == Activity::Avail && s.team)
            ev.push_back({s.st, s.en, Activity::Rest, toText(Activity::Rest)});
        else
            ev.push_back({s.st, s.en, s.act, s.text()});
    }
    const auto before = [](const TimelineEvent& a, const TimelineEvent& b) {
        if (a.st != b.st) return a.st < b.st;
        if (a.en != b.en) return a.en < b.en;
        return a.text < b.text;
    };
    // The rest blocks and the segments each come in time order as a rule:
    // then merging them is the stable sort of the whole, in linear time.
    const auto mid = ev.begin() + std::ptrdiff_t(tl.blocks.size());
    if (std::is_sorted(ev.begin(), mid, before) && std::is_sorted(mid, ev.end(), before))
        std::inplace_merge(ev.begin(), mid, ev.end(), before);
    else
        std::stable_sort(ev.begin(), ev.end(), before);
    return ev;
}

// Sums the overlap of the span with each local night from 22:00 to 06:00.
int64_t nightMinutes(Instant a, Instant b) {
    if (!(b > a)) return 0;
    constexpr int64_t kDaySec = 86400;
    // The local times looked at lie within three days of [a, b]: when one
    // offset holds over all of that (nearly always), the local clock is UTC
    // shifted by it, and the zone is looked up once.
    constexpr int64_t kMargin = 3 * kDaySec;
    const sofia::OffsetSpan span = sofia::lookup(a.sec);
    const bool oneOffset = span.start <= a.sec - kMargin && b.sec + kMargin < span.end;
    const int64_t localA = a.sec + span.offset;
    // Starts a day early, because a span beginning after midnight may still lie in the night of
    // the evening before. From 05:00 to 23:00, that night gives 60 minutes and the next one 60, in
    // all 120.
    int64_t d = floorDiv(localA, kDaySec) - 1;  // local day number
    auto localAt = [&](int64_t day, int64_t secOfDay) {
        const int64_t local = day * kDaySec + secOfDay;
        return fromUnixSeconds(oneOffset ? local - span.offset : sofia::localToUTC(local));
    };
    int64_t total = 0;
    // Stops at the first local day that begins after the span ends, as its night cannot reach
    // back.
    while (!(localAt(d, 0) > b)) {
        // Each edge is converted to UTC by itself, so a night with a clock change has its real
        // length.
        const Instant ws = localAt(d, 22 * 3600);
        const Instant we = localAt(d + 1, 6 * 3600);
        const Instant s = std::max(ws, a);
        const Instant e = std::min(we, b);
        if (e > s) total += mins(s, e);
        ++d;
    }
    return total;
}

}  // namespace kv
