#include "analyze.h"
#include "normalize.h"
#include "util.h"

namespace kv {

// The unit's sections are not decoded yet: the summary carries its top level
// with every section at its empty value, then the analysis and the
// signature tally run as for a finished unit summary.
Record normalizeVU(const Record& raw) {
    Record s;
    s.reserve(24);
    s.set("kind", "vu");
    s.set("warnings", List{});
    s.set("generation", generationText(raw, {{"vu_overview_1", "Gen1"},
                                             {"vu_overview_2", "Gen2"},
                                             {"vu_overview_2_v2", "Gen2 v2"}}));
    s.set("overview", Record{});
    for (const char* key : {"days", "card_iw", "places", "specific_conditions", "gnss", "borders", "loads", "events",
                            "faults", "overspeed", "time_adjustments", "detailed_speed"})
        s.set(key, List{});
    s.set("overspeed_control", Value());
    s.set("technical", Record{});

    AnalyzeVU(s);
    s.set("signatures", signatureSummary(raw));
    return s;
}

}  // namespace kv
