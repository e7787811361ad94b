#include "split_rest.h"

#include "engine/analysis/legal_limits.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace kv {

namespace {

constexpr auto kWindow = std::chrono::hours(limits::kDailyRestWindowHours);

// For each rest, the index of the next rest of 9 h or more after it
// (rests.size() when there is none), in one walk from the end.
std::vector<size_t> nextLongRests(const std::vector<Block>& rests) {
    std::vector<size_t> next(rests.size(), rests.size());
    for (size_t i = rests.size(); i-- > 1;)
        next[i - 1] = rests[i].minutes >= limits::kDailyRestSplitSecondPart ? i : next[i];
    return next;
}

}  // namespace

std::vector<bool> longFirstParts(const std::vector<Block>& rests, const Timeline& tl) {
    std::vector<bool> out(rests.size(), false);
    const std::vector<size_t> next = nextLongRests(rests);
    const CrewIndex crew(tl.segs);
    std::optional<Instant> prevEnd;  // end of the previous daily rest
    for (size_t i = 0; i < rests.size(); ++i) {
        const Block& r = rests[i];
        if (r.minutes < limits::kDailyRestSplitFirstPart) continue;
        if (!(r.start > tl.dataStart)) {
            prevEnd = r.end;
            continue;
        }
        if (r.minutes < limits::kWorkingDayEndRest) continue;  // a short first part, or no daily rest at all
        const bool candidate = r.minutes < limits::kDailyRestSplitSecondPart && r.end < tl.dataEnd &&
                               !(prevEnd && crew.between(*prevEnd, r.start));
        const Instant windowEnd = prevEnd.value_or(tl.dataStart) + kWindow;
        // The second part needs 9 h before the 24 h are over.
        if (candidate && next[i] < rests.size() &&
            std::min(rests[next[i]].minutes, mins(rests[next[i]].start, windowEnd)) >=
                limits::kDailyRestSplitSecondPart) {
            out[i] = true;
            continue;
        }
        prevEnd = r.end;
    }
    return out;
}

}  // namespace kv
