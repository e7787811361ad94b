// Which rests of 7 h up to 9 h are the first part of a split daily rest
// (Regulation (EC) 561/2006, Article 4(g): a first part of at least 3 h,
// then at least 9 h, both inside the 24 h after the previous daily rest).
// The rest report lists such a rest as a first part; the working day and the
// work period run on across it.
#pragma once

#include <vector>

#include "engine/analysis/timeline.h"

namespace kv {

// One flag per block of rests (blocks in time order, holding at least every
// block of 3 h or more of the timeline tl): true for a block of 7 h up to 9 h,
// not at the start nor at the end of the data and not a crew rest, whose
// following rest of 9 h or more has at least 9 h inside the 24 h counted from
// the end of the previous daily rest (from the start of the data when there
// is none).
std::vector<bool> longFirstParts(const std::vector<Block>& rests, const Timeline& tl);

}  // namespace kv
