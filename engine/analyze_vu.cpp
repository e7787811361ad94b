#include "analyze.h"

namespace kv {

// The vehicle-unit analysis pipeline is not built yet: a unit summary leaves
// Normalize without analysis keys.
void AnalyzeVU(Record& summary) { (void)summary; }

}  // namespace kv
