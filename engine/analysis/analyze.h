// The compliance analysis of a finished summary, run in place: it adds the
// analysis keys (work periods, rest and time reports, and for a vehicle unit
// the per-driver list) and may add warnings.
#pragma once

#include "common/value.h"

namespace kv {

void AnalyzeCard(Record& summary);
void AnalyzeVU(Record& summary);

}  // namespace kv
