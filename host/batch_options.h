// The options of "kestrelview analyze": which downloads, how many at once,
// whether to merge, the period, the output format and the language.
#pragma once

#include <string>
#include <vector>

namespace kvhost {

struct BatchOptions {
    std::vector<std::string> paths;
    unsigned jobs = 0;         // 0: the number of cores
    bool merge = false;
    std::string format;        // "table", "csv" or "json"; empty: chosen by the caller
    std::string from, to;      // YYYY-MM-DD, inclusive; empty: open
    std::string lang = "bg";   // "bg" or "en"
};

enum class BatchOutcome { Run, Help, Bad };

extern const char kAnalyzeUsage[];

// Parses the arguments after "analyze". On Help or Bad, message holds what to
// print on standard error.
BatchOutcome parseBatchOptions(const std::vector<std::string>& args, BatchOptions& opts, std::string& message);

}  // namespace kvhost
