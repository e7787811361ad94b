#include "analyze.h"

namespace kv {

// The card analysis pipeline is not built yet: a card summary leaves
// Normalize without analysis keys.
void AnalyzeCard(Record& summary) { (void)summary; }

}  // namespace kv
