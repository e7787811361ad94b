#include "split_rest.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace kv {

namespace {

// Minutes.
constexpr int64_t kShortestRest = 180;
constexpr int64_t k7h = 420;
constexpr int64_t k9h = 540;
constexpr auto kWindow = std::chrono::hours(24);

// Whether the next rest of 9 h or more after rests[i] has 9 h before windowEnd.
bool secondPartInWindow(const std::vector<Block>& rests, size_t i, Instant windowEnd) {
    for (size_t j = i + 1; j < rests.size(); ++j) {
        const Block& s = rests[j];
        if (s.minutes < k9h) continue;
        return std::min(s.minutes, mins(s.start, windowEnd)) >= k9h;
    }
    return false;
}

}  // namespace

std::vector<bool> longFirstParts(const std::vector<Block>& rests, const Timeline& tl) {
    std::vector<bool> out(rests.size(), false);
    const CrewIndex crew(tl.segs);
    std::optional<Instant> prevEnd;  // end of the previous daily rest
    for (size_t i = 0; i < rests.size(); ++i) {
        const Block& r = rests[i];
        if (r.minutes < kShortestRest) continue;
        if (!(r.start > tl.dataStart)) {
            prevEnd = r.end;
            continue;
        }
        if (r.minutes < k7h) continue;  // a short first part, or no daily rest at all
        const bool candidate = r.minutes < k9h && r.end < tl.dataEnd && !(prevEnd && crew.between(*prevEnd, r.start));
        if (candidate && secondPartInWindow(rests, i, prevEnd.value_or(tl.dataStart) + kWindow)) {
            out[i] = true;
            continue;
        }
        prevEnd = r.end;
    }
    return out;
}

}  // namespace kv
